object Form1: TForm1
  L = (
    'a'
    1)
end