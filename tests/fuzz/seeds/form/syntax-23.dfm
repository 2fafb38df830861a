object Form1: TForm1
  Font. = 1
end