object ProbeForm: TProbeForm
  ClientHeight = 40
  Hint = 'x'
  ClientWidth = 120
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 10
    Height = 10
  end
  object Button1: TButton
    Left = 20
    Top = 8
    Width = 75
    Height = 25
    OnClick = Button1Click
  end
  object ComboBox1: TComboBox
    Left = 0
    Top = 12
    Width = 10
    Height = 21
  end
end
