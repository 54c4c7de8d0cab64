/* Exported symbols that the shared-library loader tests look up. */
int BrixPlatformTestValue(void)
{
    return 4711;
}

int BrixPlatformTestOnlyHere = 7;
