object Form1: TForm1
  D = {
    0G
  }
end