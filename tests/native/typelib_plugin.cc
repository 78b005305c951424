extern "C" int placeholder_i17(void) { return 0; }
