// Program Project1: the Dornvex window.

#include "Unit1.h"
#include "dornvex/gui/Forms.h"

int main() {
  Application->Initialize();
  Application->Title = "Dornvex";
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
