; Modem profile: Hayes-compatible modems.
[Name]
Name1=Hayes-kompatibelt modem
Name2=Hayes-kompatibelt modem, tonval

[Communication]
MODEM_INIT_STRING=AT&FE0V1Q0&C1&D2
MODEM_DIALING_PREFIX=ATDT
MODEM_HANGUP_PREFIX=+++
MODEM_HANGUP_SUFFIX=ATH0
