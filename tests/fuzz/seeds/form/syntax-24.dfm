object Form1: TForm1
  object B: TButton
  end
