/* A library whose export table is checked against lists that are wrong on
 * purpose: one name it does not define, one it defines but leaves out. */
int listed_function(void) { return 1; }
int leaked_function(void) { return 2; }
