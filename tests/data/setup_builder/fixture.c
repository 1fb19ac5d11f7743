/* Entry point of the builder's fixture executables: no C runtime, no
   imports; the pointer gives the image a relocation. */
static int value;
int* volatile pointer = &value;
int entry(void) { return *pointer; }
