/* Variant of the adapter library whose entry function has no adapter object. */
void* GetOffCamAdapterIntf(void) { return 0; }
