/* The gateway password encoder's contract, libOndraCrypt.so: both routines take 8-bit,
 * zero-terminated text. EncodeKVSizeA gives the number of characters of the encoded form;
 * EncodeKVA writes them into a buffer of at least that size plus a terminating zero and returns
 * the number written. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int EncodeKVSizeA(const char* password);
int EncodeKVA(const char* password, char* buffer);

#ifdef __cplusplus
}
#endif
