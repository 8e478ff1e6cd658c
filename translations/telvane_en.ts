<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>telvane-dial</name>
    <message numerus="yes">
        <source>not connected to %1 within the %n second(s) of --timeout; the call being set up was hung up</source>
        <translation>
            <numerusform>not connected to %1 within the %n second of --timeout; the call being set up was hung up</numerusform>
            <numerusform>not connected to %1 within the %n seconds of --timeout; the call being set up was hung up</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>stopped after %n attempt(s), the limit set in Redial Settings. Numbers tried:</source>
        <translation>
            <numerusform>stopped after %n attempt, the limit set in Redial Settings. Numbers tried:</numerusform>
            <numerusform>stopped after %n attempts, the limit set in Redial Settings. Numbers tried:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>not connected to %1 within the %n second(s) of --timeout</source>
        <translation>
            <numerusform>not connected to %1 within the %n second of --timeout</numerusform>
            <numerusform>not connected to %1 within the %n seconds of --timeout</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n attempt(s) left</source>
        <translation>
            <numerusform>%n attempt left</numerusform>
            <numerusform>%n attempts left</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ui::DialRun</name>
    <message numerus="yes">
        <source>Telvane has stopped after %n attempt(s), the limit set in Redial Settings.

Numbers tried: %1</source>
        <translation>
            <numerusform>Telvane has stopped after %n attempt, the limit set in Redial Settings.

Numbers tried: %1</numerusform>
            <numerusform>Telvane has stopped after %n attempts, the limit set in Redial Settings.

Numbers tried: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ui::FrmSimPin</name>
    <message numerus="yes">
        <source>%n attempt(s) left before the SIM is blocked.</source>
        <translation>
            <numerusform>%n attempt left before the SIM is blocked.</numerusform>
            <numerusform>%n attempts left before the SIM is blocked.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ui::StatusLine</name>
    <message numerus="yes">
        <source>Connected: %n connections.</source>
        <translation>
            <numerusform>Connected: %n connection.</numerusform>
            <numerusform>Connected: %n connections.</numerusform>
        </translation>
    </message>
</context>
</TS>
