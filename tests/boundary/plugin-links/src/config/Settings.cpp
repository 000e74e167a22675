// Needs nothing of the screening.
int Setting() { return 1; }
