TEXT-FORMAT ansi
SUBMIT "a ""quoted"" text" <x<y>
LIST 1,2-3
 continued

