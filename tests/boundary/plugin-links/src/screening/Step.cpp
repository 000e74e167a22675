// Defined here and named by the frame.
void Screen() {}
