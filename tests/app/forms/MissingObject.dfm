object ProbeForm: TProbeForm
  ClientHeight = 40
  ClientWidth = 120
  object Button1: TButton
    Left = 20
    Top = 8
    Width = 75
    Height = 25
  end
end
