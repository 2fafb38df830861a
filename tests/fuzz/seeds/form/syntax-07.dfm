object Form1: TForm1
  Left = 1.5
end