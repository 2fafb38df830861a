object Form1: TForm1
  S = [a b]
end