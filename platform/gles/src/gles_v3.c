// Nothing of its own: the library exists for its dependency on Mesa's GLES.
int mivo_gles_v3_present(void) { return 1; }
