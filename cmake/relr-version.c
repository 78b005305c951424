/* Linked into every program and shared library that lld links with packed
 * relative relocations: the reference to this symbol of the C library makes
 * the link record the library's version GLIBC_ABI_DT_RELR, which the loader
 * asks of every object whose relocations are packed (lld 14 does not record
 * it by itself). The symbol's value is never used. */
extern const char GLIBC_ABI_DT_RELR[];
__attribute__((used)) static const void *const morvane_relr_version = GLIBC_ABI_DT_RELR;
