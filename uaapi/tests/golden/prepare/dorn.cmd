TEXT-FORMAT : ansi
SUBMIT :  $STORE\dornwork\h2.hdr $STORE\dornwork
SUBMIT :  $STORE\dornwork\h4.hdr $STORE\dornwork
SUBMIT :  $STORE\dornwork\h5.hdr $STORE\dornwork
SUBMIT :  $STORE\dornwork\h9.hdr $STORE\dornwork
DELETE :  17
FETCH :  delivered_message delivered_report delete $STORE\dornwork
FETCH :  41 delete $STORE\dornwork
FETCH :  42 delete $STORE\dornwork
LIST :  new IPM $STORE\dornwork
WAITANDFETCH :  delivered_message delivered_report Poll=2,60 delete $STORE\dornwork
INCLUDE :  extra.cmd
