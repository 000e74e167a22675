// Calls the screening's step by name: the link the check refuses.
void Screen();

void Detour() { Screen(); }
