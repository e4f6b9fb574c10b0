/* A password encoder library that lacks EncodeKVSizeA, for the log-in failure test. */
#include <string.h>

int EncodeKVA(const char* password, char* buffer)
{
    strcpy(buffer, password);
    return (int)strlen(password);
}
