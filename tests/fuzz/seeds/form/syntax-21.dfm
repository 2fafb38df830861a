object Form1: TForm1
  L = ('a'
