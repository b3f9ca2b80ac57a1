[IMG ID]
;ID=I0A7D8C1
ID=11000001
Name=Map 11000001
;LBLcoding=9
;CodePage=1252
Preprocess=N
TreSize=1024
TreMargin=0.0
RgnLimit=5000
;Transparent=Y
Levels=4
Level0=24
Level1=22
Level2=20
Level3=18
Zoom0=0
Zoom1=1
Zoom2=2
Zoom3=3
[END-IMG ID]

[POLYGON]
Type=0x4B
Data0=(46.9999838,7.9999995),(47.0490146,7.9999995),(47.0490146,8.0500174),(46.9999838,8.0500174)
[END]

[POI]
Type=0x28
Data0=(46.9999838,7.9999995)
Endlevel=2
[END]

