// Under AddressSanitizer: the legacy provider that the CryptoAPI layer loads once per process keeps
// a child library context that OpenSSL 3.0 does not always free at exit once another library
// linking libcrypto (the driver fake, the PKCS#11 module) was loaded and unloaded in between. It
// is allocated once and never grows. Its allocation stacks pass through libcrypto, which has no
// frame pointers, so malloc stacks are unwound fully to let the suppression see the provider.
#define QL_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

QL_SANITIZER_HOOK const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
QL_SANITIZER_HOOK const char* __lsan_default_suppressions() { return "leak:OSSL_provider_init\n"; }
