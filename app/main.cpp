// Program Project1: the Dornvex window.

#include "dornvex/gui/Forms.h"
#include "Unit1.h"

int main() {
  Application->Initialize();
  Application->Title = "Dornvex";
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
