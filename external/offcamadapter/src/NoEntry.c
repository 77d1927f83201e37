/* Variant of the adapter library without its entry function. Plain C, so the
 * library really unloads at dlclose. */
int OffCamAdapterVariantNoEntry(void) { return 0; }
