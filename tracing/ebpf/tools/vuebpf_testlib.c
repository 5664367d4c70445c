/* Library loaded by the workload; its .symtab stays. */
int vuebpf_test_symbol(int x)
{
    return x * 3 + 1;
}
