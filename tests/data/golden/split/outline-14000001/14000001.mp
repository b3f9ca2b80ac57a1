[IMG ID]
;ID=I0D59F81
ID=14000001
Name=Map 14000001
;LBLcoding=9
;CodePage=1252
Preprocess=N
TreSize=1024
TreMargin=0.0
RgnLimit=5000
;Transparent=Y
Levels=5
Level0=24
Level1=20
Level2=18
Level3=16
Level4=15
Zoom0=0
Zoom1=1
Zoom2=2
Zoom3=3
Zoom4=4
[END-IMG ID]

[POLYGON]
Type=0x4B
Data0=(51.7039990,0.2399826),(51.8380022,0.2399826),(51.8380022,0.5260134),(51.7039990,0.5260134)
[END]

[POI]
Type=0x28
Data0=(51.7039990,0.2399826)
Endlevel=3
[END]

