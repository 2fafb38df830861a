object Form1: TForm1
  Caption = #56832
end