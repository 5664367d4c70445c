/* A window wrapper library without GetWrapperFunc. */
int fake_window_shim_marker = 1;
