/* A library with one exported function, loaded by the tests of the library loader. */
int ProbeAnswer(void) { return 42; }
