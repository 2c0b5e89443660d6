; Modem profile: Hayes-compatible modems on pulse-dialling exchanges.
[Name]
Name1=Hayes-kompatibelt modem, pulsval

[Communication]
MODEM_INIT_STRING=AT&FE0V1Q0&C1&D2
MODEM_DIALING_PREFIX=ATDP
MODEM_HANGUP_PREFIX=+++
MODEM_HANGUP_SUFFIX=ATH0
