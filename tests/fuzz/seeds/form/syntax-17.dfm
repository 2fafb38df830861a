object Form1: TForm1
  D = {
    0F0
  }
end