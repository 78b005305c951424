/* A keyboard driver for the tests: it keeps the alpha mode it is given. */
static int alphaMode = 0;
int GetAlphaMode(void) { return alphaMode; }
int SetAlphaMode(int on) { alphaMode = on; return 1; }
