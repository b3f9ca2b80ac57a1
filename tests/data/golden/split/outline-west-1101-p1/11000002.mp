[IMG ID]
;ID=I0A7D8C2
ID=11000002
Name=Map 11000002
;LBLcoding=9
;CodePage=1252
Preprocess=N
TreSize=1024
TreMargin=0.0
RgnLimit=5000
;Transparent=Y
Levels=3
Level0=24
Level1=21
Level2=18
Zoom0=0
Zoom1=1
Zoom2=2
[END-IMG ID]

[POLYGON]
Type=0x4B
Data0=(46.9999838,8.0499959),(47.0490146,8.0499959),(47.0490146,8.0990052),(46.9999838,8.0990052)
[END]

[POI]
Type=0x28
Data0=(46.9999838,8.0499959)
Endlevel=1
[END]

