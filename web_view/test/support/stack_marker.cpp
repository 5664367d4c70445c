// A function at a known place in a library of its own, for the stack-trace
// test's symbolisation.
extern "C" __attribute__((noinline, visibility("default"))) int web_port_stack_marker(int value)
{
    return value * 3 + 1;
}
