// The fixture DLLs of the doctor and PE-reader tests, built without the C
// or C++ runtime: each exports or imports names and does nothing else. The
// tests only ever read them; a program that loads one anyway ends at once
// with exit code 86, so that a test sees it.
extern "C" {

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

// What every exported name of a fixture host stands for.
void Stub() {}

int __stdcall Entry(void*, unsigned long reason, void*) {
  constexpr unsigned long kProcessAttach = 1;
  if (reason == kProcessAttach) {
    ExitProcess(86);
  }
  return 1;
}
}
