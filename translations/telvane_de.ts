<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Telvane</name>
    <message>
        <source>Telvane dials the dial-up connections of the phonebook: it lists them with their phone
numbers, dials the selected one and follows the call in a small progress window, moving
on to the next number on a busy line.

The phonebook, the Startup folder and the other files of the dial-up system lie in the
system root, $XDG_DATA_HOME/telvane/system, or the folder named by TELVANE_SYSTEM_ROOT.
telvane-dial dials from the command line.</source>
        <translation>Telvane wählt die DFÜ-Verbindungen des Telefonbuchs: Es listet sie mit ihren
Rufnummern auf, wählt die markierte und verfolgt den Anruf in einem kleinen
Fortschrittsfenster; bei besetzter Leitung geht es zur nächsten Rufnummer weiter.

Das Telefonbuch, der Autostart-Ordner und die anderen Dateien des DFÜ-Systems liegen im
Systemordner $XDG_DATA_HOME/telvane/system oder in dem Ordner, den TELVANE_SYSTEM_ROOT
nennt. telvane-dial wählt von der Befehlszeile aus.</translation>
    </message>
</context>
<context>
    <name>Traylark</name>
    <message>
        <source>Traylark is already running.</source>
        <translation>Traylark läuft bereits.</translation>
    </message>
    <message>
        <source>Traylark, Telvane&apos;s companion: an icon in the panel&apos;s notification area that shows
whether a dial-up connection is up (a green disc with a tick: connected; an amber
diamond: connecting; a grey ring: none; a red triangle: unknown) and tells when a
connection comes up, drops or fails. A click opens Telvane; its menu offers Hang Up
and Quit. One runs per user.</source>
        <translation>Traylark, der Begleiter von Telvane: ein Symbol im Infobereich der Leiste, das zeigt, ob
eine DFÜ-Verbindung besteht (eine grüne Scheibe mit Häkchen: verbunden; eine gelbe Raute:
Verbindung wird hergestellt; ein grauer Ring: keine; ein rotes Dreieck: unbekannt), und
meldet, wenn eine Verbindung zustande kommt, abbricht oder fehlschlägt. Ein Klick öffnet
Telvane; sein Menü bietet Auflegen und Beenden an. Je Benutzer läuft nur ein Traylark.</translation>
    </message>
    <message>
        <source>No notification area: add one to your desktop&apos;s panel, or start Telvane instead</source>
        <translation>Kein Infobereich vorhanden: Fügen Sie der Leiste Ihrer Arbeitsumgebung einen hinzu oder starten Sie stattdessen Telvane</translation>
    </message>
</context>
<context>
    <name>app</name>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>rasdlg::DetectWindow</name>
    <message>
        <source>Detect Modem</source>
        <translation>Modem erkennen</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Anschlüsse</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Anschluss</translation>
    </message>
    <message>
        <source>What answered</source>
        <translation>Was antwortete</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Init string</source>
        <translation>Init-String</translation>
    </message>
    <message>
        <source>Probing…</source>
        <translation>Wird abgefragt…</translation>
    </message>
    <message>
        <source>&amp;Use This Modem</source>
        <translation>Dieses Modem &amp;verwenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>This computer has no serial port. Plug the modem in, then try again.</source>
        <translation>Dieser Computer hat keinen seriellen Anschluss. Schließen Sie das Modem an und versuchen Sie es dann noch einmal.</translation>
    </message>
    <message>
        <source>Asking every port at once, at every speed…</source>
        <translation>Alle Anschlüsse werden zugleich abgefragt, bei jeder Geschwindigkeit…</translation>
    </message>
    <message>
        <source>Not probed: %1</source>
        <translation>Nicht abgefragt: %1</translation>
    </message>
    <message>
        <source>No modem answered</source>
        <translation>Kein Modem hat geantwortet</translation>
    </message>
    <message>
        <source>A modem</source>
        <translation>Ein Modem</translation>
    </message>
    <message>
        <source>%1 bit/s</source>
        <translation>%1 bit/s</translation>
    </message>
    <message>
        <source>(none it takes)</source>
        <translation>(keiner wird angenommen)</translation>
    </message>
    <message>
        <source>Choose the modem for this connection.</source>
        <translation>Wählen Sie das Modem für diese Verbindung.</translation>
    </message>
    <message>
        <source>No modem answered on any port. Check that the modem is plugged in and switched on.</source>
        <translation>An keinem Anschluss hat ein Modem geantwortet. Prüfen Sie, ob das Modem angeschlossen und eingeschaltet ist.</translation>
    </message>
</context>
<context>
    <name>rasdlg::EntryDialog</name>
    <message>
        <source>The phonebook cannot be read.</source>
        <translation>Das Telefonbuch kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Edit Phonebook Entry</source>
        <translation>Telefonbucheintrag bearbeiten</translation>
    </message>
    <message>
        <source>New Phonebook Entry</source>
        <translation>Neuer Telefonbucheintrag</translation>
    </message>
    <message>
        <source>%1 (not present)</source>
        <translation>%1 (nicht vorhanden)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Entry &amp;name:</source>
        <translation>&amp;Name des Eintrags:</translation>
    </message>
    <message>
        <source>&amp;Phone number:</source>
        <translation>&amp;Rufnummer:</translation>
    </message>
    <message>
        <source>&amp;Device:</source>
        <translation>&amp;Gerät:</translation>
    </message>
    <message>
        <source>Enter a name for the entry.</source>
        <translation>Geben Sie einen Namen für den Eintrag ein.</translation>
    </message>
    <message>
        <source>The name is too long: it can have at most 256 characters.</source>
        <translation>Der Name ist zu lang: Er darf höchstens 256 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The name cannot contain control characters.</source>
        <translation>Der Name darf keine Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>The name cannot contain the characters [ and ].</source>
        <translation>Der Name darf die Zeichen [ und ] nicht enthalten.</translation>
    </message>
    <message>
        <source>The name cannot begin or end with a blank.</source>
        <translation>Der Name darf nicht mit einem Leerzeichen beginnen oder enden.</translation>
    </message>
    <message>
        <source>The name cannot begin with a semicolon.</source>
        <translation>Der Name darf nicht mit einem Semikolon beginnen.</translation>
    </message>
    <message>
        <source>The name contains characters that cannot be stored.</source>
        <translation>Der Name enthält Zeichen, die nicht gespeichert werden können.</translation>
    </message>
    <message>
        <source>An entry with this name already exists.</source>
        <translation>Ein Eintrag mit diesem Namen ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>Enter the phone number to dial.</source>
        <translation>Geben Sie die Rufnummer ein, die gewählt werden soll.</translation>
    </message>
    <message>
        <source>The phone number is too long: it can have at most 128 characters.</source>
        <translation>Die Rufnummer ist zu lang: Sie darf höchstens 128 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The phone number cannot contain control characters.</source>
        <translation>Die Rufnummer darf keine Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;Modem</source>
        <translation>&amp;Modem</translation>
    </message>
    <message>
        <source>Simulated modem (for trying Telvane out)</source>
        <translation>Simuliertes Modem (zum Ausprobieren von Telvane)</translation>
    </message>
    <message>
        <source>Hardware (RTS/CTS)</source>
        <translation>Hardware (RTS/CTS)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Impuls</translation>
    </message>
    <message>
        <source>As the modem is set</source>
        <translation>Wie im Modem eingestellt</translation>
    </message>
    <message>
        <source>On while dialing</source>
        <translation>Beim Wählen an</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Leise</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Laut</translation>
    </message>
    <message>
        <source>&amp;Use this connection for all traffic</source>
        <translation>Diese Verbindung für den gesamten Datenverkehr &amp;verwenden</translation>
    </message>
    <message>
        <source>The connection takes the default route from Wi-Fi or Ethernet while it is up. Off, only what the network behind the modem serves goes over it.</source>
        <translation>Die Verbindung übernimmt, solange sie besteht, die Standardroute von WLAN oder Ethernet. Aus, geht nur über sie, was das Netz hinter dem Modem bedient.</translation>
    </message>
    <message>
        <source>&amp;Query Modem…</source>
        <translation>Modem ab&amp;fragen…</translation>
    </message>
    <message>
        <source>De&amp;tect…</source>
        <translation>&amp;Erkennen…</translation>
    </message>
    <message>
        <source>&amp;Volume:</source>
        <translation>&amp;Lautstärke:</translation>
    </message>
    <message>
        <source>&amp;Speed (bit/s):</source>
        <translation>&amp;Geschwindigkeit (bit/s):</translation>
    </message>
    <message>
        <source>&amp;Flow control:</source>
        <translation>&amp;Flusssteuerung:</translation>
    </message>
    <message>
        <source>Dia&amp;ling:</source>
        <translation>&amp;Wahlverfahren:</translation>
    </message>
    <message>
        <source>&amp;Reset string:</source>
        <translation>&amp;Reset-String:</translation>
    </message>
    <message>
        <source>&amp;Init string:</source>
        <translation>&amp;Init-String:</translation>
    </message>
    <message>
        <source>Response &amp;timeout:</source>
        <translation>Antwort&amp;zeit:</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>S&amp;peaker:</source>
        <translation>Lauts&amp;precher:</translation>
    </message>
    <message>
        <source>Disconnect when i&amp;dle for:</source>
        <translation>Bei &amp;Leerlauf trennen nach:</translation>
    </message>
    <message>
        <source>minutes (0: never)</source>
        <translation>Minuten (0: nie)</translation>
    </message>
    <message>
        <source>Ma&amp;ximum call time:</source>
        <translation>&amp;Höchste Verbindungsdauer:</translation>
    </message>
    <message>
        <source>minutes (0: no limit)</source>
        <translation>Minuten (0: unbegrenzt)</translation>
    </message>
    <message>
        <source>The speed must be one a serial line offers, such as 9600, 57600 or 115200 bit/s.</source>
        <translation>Die Geschwindigkeit muss eine sein, die eine serielle Leitung bietet, etwa 9600, 57600 oder 115200 bit/s.</translation>
    </message>
    <message>
        <source>The reset string must be one modem command line: AT and at most %1 characters in all, without a dial command.</source>
        <translation>Der Reset-String muss eine Befehlszeile für das Modem sein: AT und insgesamt höchstens %1 Zeichen, ohne Wählbefehl.</translation>
    </message>
    <message>
        <source>The init string must be one modem command line: AT and at most %1 characters in all, without a dial command.</source>
        <translation>Der Init-String muss eine Befehlszeile für das Modem sein: AT und insgesamt höchstens %1 Zeichen, ohne Wählbefehl.</translation>
    </message>
    <message>
        <source>The response timeout must be a whole number of seconds from 1 to %1.</source>
        <translation>Die Antwortzeit muss eine ganze Zahl von Sekunden von 1 bis %1 sein.</translation>
    </message>
    <message>
        <source>The idle time must be a whole number of minutes from 0 (never) to %1.</source>
        <translation>Die Leerlaufzeit muss eine ganze Zahl von Minuten von 0 (nie) bis %1 sein.</translation>
    </message>
    <message>
        <source>The maximum call time must be a whole number of minutes from 0 (no limit) to %1.</source>
        <translation>Die höchste Verbindungsdauer muss eine ganze Zahl von Minuten von 0 (unbegrenzt) bis %1 sein.</translation>
    </message>
    <message>
        <source>&amp;Keep a transcript of every call</source>
        <translation>Mitschrift &amp;jedes Anrufs aufbewahren</translation>
    </message>
    <message>
        <source>What the modem and pppd say on a call is kept for the call history&apos;s Save Transcript, to attach to a bug report. Off, only for calls that fail. Passwords and PINs are never kept.</source>
        <translation>Was Modem und pppd bei einem Anruf sagen, wird für „Mitschrift speichern“ im Anrufverlauf aufbewahrt, um es einem Fehlerbericht beizulegen. Aus: nur bei Anrufen, die scheitern. Passwörter und PINs werden nie aufbewahrt.</translation>
    </message>
    <message>
        <source>Mo&amp;bile broadband: a 3G/4G modem with a SIM card</source>
        <translation>Mo&amp;biles Breitband: ein 3G/4G-Modem mit SIM-Karte</translation>
    </message>
    <message>
        <source>M&amp;obile</source>
        <translation>M&amp;obil</translation>
    </message>
    <message>
        <source>as the operator gives it, such as internet</source>
        <translation>wie vom Netzbetreiber angegeben, etwa internet</translation>
    </message>
    <message>
        <source>4 to 8 digits; empty to type it when dialling</source>
        <translation>4 bis 8 Ziffern; leer, um sie beim Wählen einzugeben</translation>
    </message>
    <message>
        <source>The SIM refused this PIN: type the right one.</source>
        <translation>Die SIM hat diese PIN abgelehnt: Geben Sie die richtige ein.</translation>
    </message>
    <message>
        <source>most operators need none</source>
        <translation>die meisten Netzbetreiber brauchen keinen</translation>
    </message>
    <message>
        <source>Dial while &amp;roaming without asking</source>
        <translation>Beim &amp;Roaming ohne Nachfrage wählen</translation>
    </message>
    <message>
        <source>Off, Telvane asks before it dials on a network abroad, where calls may cost more.</source>
        <translation>Aus, fragt Telvane, bevor es in einem Netz im Ausland wählt, wo Verbindungen mehr kosten können.</translation>
    </message>
    <message>
        <source>None: the signal is read before dialling only</source>
        <translation>Keiner: Das Signal wird nur vor dem Wählen gelesen</translation>
    </message>
    <message>
        <source>A USB modem often has a second port for commands: on it the signal and the operator are read again while connected.</source>
        <translation>Ein USB-Modem hat oft einen zweiten Anschluss für Befehle: Über ihn werden Signal und Netzbetreiber während der Verbindung erneut gelesen.</translation>
    </message>
    <message>
        <source>&amp;Access point name (APN):</source>
        <translation>&amp;Zugangspunkt (APN):</translation>
    </message>
    <message>
        <source>SIM P&amp;IN:</source>
        <translation>SIM-P&amp;IN:</translation>
    </message>
    <message>
        <source>&amp;User name:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Kenn&amp;wort:</translation>
    </message>
    <message>
        <source>Second AT &amp;port:</source>
        <translation>Zweiter AT-&amp;Anschluss:</translation>
    </message>
    <message>
        <source>The access point name may hold letters, digits, &apos;-&apos; and &apos;_&apos;, in parts between dots, and at most %1 characters.</source>
        <translation>Der Zugangspunkt darf Buchstaben, Ziffern, &apos;-&apos; und &apos;_&apos; in Teilen zwischen Punkten enthalten und höchstens %1 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>The SIM PIN must be %1 to %2 digits, or empty to type it when dialling.</source>
        <translation>Die SIM-PIN muss aus %1 bis %2 Ziffern bestehen oder leer sein, um sie beim Wählen einzugeben.</translation>
    </message>
    <message>
        <source>The second AT port must be another port of the modem than its device.</source>
        <translation>Der zweite AT-Anschluss muss ein anderer Anschluss des Modems sein als sein Gerät.</translation>
    </message>
</context>
<context>
    <name>rasdlg::QueryWindow</name>
    <message>
        <source>(unreadable: another speed?)</source>
        <translation>(unlesbar: eine andere Geschwindigkeit?)</translation>
    </message>
    <message>
        <source>(no answer)</source>
        <translation>(keine Antwort)</translation>
    </message>
    <message>
        <source>Query Modem</source>
        <translation>Modem abfragen</translation>
    </message>
    <message>
        <source>Asking the modem on %1…</source>
        <translation>Das Modem an %1 wird abgefragt…</translation>
    </message>
    <message>
        <source>The modem&apos;s answers</source>
        <translation>Die Antworten des Modems</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The modem on %1 could not be asked: %2.</source>
        <translation>Das Modem an %1 konnte nicht abgefragt werden: %2.</translation>
    </message>
    <message>
        <source>The modem on %1 answered:</source>
        <translation>Das Modem an %1 antwortete:</translation>
    </message>
    <message>
        <source>No modem answered on %1. Check that it is switched on, and try Detect.</source>
        <translation>An %1 hat kein Modem geantwortet. Prüfen Sie, ob es eingeschaltet ist, und versuchen Sie Erkennen.</translation>
    </message>
</context>
<context>
    <name>shell</name>
    <message>
        <source>To open help files, install xdg-utils (for xdg-open) or a text editor such as gedit or mousepad, or set VISUAL to a graphical editor.</source>
        <translation>Um Hilfedateien zu öffnen, installieren Sie xdg-utils (für xdg-open) oder einen Texteditor wie gedit oder mousepad, oder setzen Sie VISUAL auf einen grafischen Editor.</translation>
    </message>
</context>
<context>
    <name>telvane-dial</name>
    <message>
        <source>/PHONE: is given twice</source>
        <translation>/PHONE: ist zweimal angegeben</translation>
    </message>
    <message>
        <source>/PHONE: names no number</source>
        <translation>/PHONE: gibt keine Rufnummer an</translation>
    </message>
    <message>
        <source>too many arguments: %1</source>
        <translation>zu viele Argumente: %1</translation>
    </message>
    <message>
        <source>no connection is named</source>
        <translation>keine Verbindung angegeben</translation>
    </message>
    <message>
        <source>the connection&apos;s name is empty</source>
        <translation>der Name der Verbindung ist leer</translation>
    </message>
    <message>
        <source>/DISCONNECT takes the connection&apos;s name alone</source>
        <translation>/DISCONNECT erwartet nur den Namen der Verbindung</translation>
    </message>
    <message>
        <source>The call was stopped.</source>
        <translation>Der Anruf wurde abgebrochen.</translation>
    </message>
    <message>
        <source>System error.</source>
        <translation>Systemfehler.</translation>
    </message>
    <message>
        <source>the phonebook&apos;s number</source>
        <translation>die Rufnummer des Telefonbuchs</translation>
    </message>
    <message>
        <source>No connections are up.</source>
        <translation>Es besteht keine Verbindung.</translation>
    </message>
    <message>
        <source>Connected to:</source>
        <translation>Verbunden mit:</translation>
    </message>
    <message>
        <source>You are not connected to %1.</source>
        <translation>Sie sind nicht mit %1 verbunden.</translation>
    </message>
    <message>
        <source>Disconnected from %1.</source>
        <translation>Die Verbindung mit %1 wurde getrennt.</translation>
    </message>
    <message>
        <source>You are already connected to %1.</source>
        <translation>Sie sind bereits mit %1 verbunden.</translation>
    </message>
    <message>
        <source>Password for %1 on %2: </source>
        <translation>Kennwort für %1 bei %2: </translation>
    </message>
    <message>
        <source>The password is longer than %1 characters.</source>
        <translation>Das Kennwort ist länger als %1 Zeichen.</translation>
    </message>
    <message>
        <source>The password could not be read.</source>
        <translation>Das Kennwort konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Connected to %1.</source>
        <translation>Verbunden mit %1.</translation>
    </message>
    <message>
        <source>The connection: a phonebook entry&apos;s name.</source>
        <translation>Die Verbindung: der Name eines Telefonbucheintrags.</translation>
    </message>
    <message>
        <source>The user name.</source>
        <translation>Der Benutzername.</translation>
    </message>
    <message>
        <source>The password, or * to be asked for it.</source>
        <translation>Das Kennwort oder *, um danach gefragt zu werden.</translation>
    </message>
    <message>
        <source>Dials NUMBER once instead of the listed ones.</source>
        <translation>Wählt NUMBER einmal statt der aufgelisteten Rufnummern.</translation>
    </message>
    <message>
        <source>Hangs the connection up (also /D).</source>
        <translation>Legt auf und trennt die Verbindung (auch /D).</translation>
    </message>
    <message>
        <source>Try &apos;telvane-dial --help&apos;.</source>
        <translation>Weitere Informationen mit &apos;telvane-dial --help&apos;.</translation>
    </message>
    <message>
        <source>warning: a password given on the command line can be seen by other users of this machine; give * to be asked for it instead.</source>
        <translation>Warnung: Ein auf der Befehlszeile angegebenes Kennwort können andere Benutzer dieses Rechners sehen; geben Sie stattdessen * an, um danach gefragt zu werden.</translation>
    </message>
    <message>
        <source>Trying the next number in %1 s.</source>
        <translation>Die nächste Rufnummer wird in %1 s gewählt.</translation>
    </message>
    <message>
        <source>Trying the next number.</source>
        <translation>Die nächste Rufnummer wird gewählt.</translation>
    </message>
    <message>
        <source>The keyring did not answer, and there is no terminal to ask for the password on.</source>
        <translation>Der Schlüsselbund hat nicht geantwortet, und es gibt kein Terminal, auf dem nach dem Kennwort gefragt werden kann.</translation>
    </message>
    <message>
        <source>the keyring did not answer; asking for the password</source>
        <translation>der Schlüsselbund hat nicht geantwortet; das Kennwort wird erfragt</translation>
    </message>
    <message>
        <source>--timeout takes a whole number of seconds from 1 to 86400, not: %1</source>
        <translation>--timeout erwartet eine ganze Zahl von Sekunden von 1 bis 86400, nicht: %1</translation>
    </message>
    <message>
        <source>--status takes a connection&apos;s name alone</source>
        <translation>--status nimmt allein den Namen einer Verbindung</translation>
    </message>
    <message>
        <source>--timeout is for a dial alone</source>
        <translation>--timeout gilt nur für das Wählen</translation>
    </message>
    <message numerus="yes">
        <source>not connected to %1 within the %n second(s) of --timeout; the call being set up was hung up</source>
        <translation>
            <numerusform>nicht innerhalb der %n Sekunde von --timeout mit %1 verbunden; beim Anruf im Aufbau wurde aufgelegt</numerusform>
            <numerusform>nicht innerhalb der %n Sekunden von --timeout mit %1 verbunden; beim Anruf im Aufbau wurde aufgelegt</numerusform>
        </translation>
    </message>
    <message>
        <source>standard output was closed, so the call being set up was hung up</source>
        <translation>die Standardausgabe wurde geschlossen, daher wurde beim Anruf im Aufbau aufgelegt</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Cause:</source>
        <translation>Ursache:</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Number dialled:</source>
        <translation>Gewählte Rufnummer:</translation>
    </message>
    <message>
        <source>Time online:</source>
        <translation>Verbindungsdauer:</translation>
    </message>
    <message>
        <source>Connect speed:</source>
        <translation>Verbindungsgeschwindigkeit:</translation>
    </message>
    <message>
        <source>%1 bps</source>
        <translation>%1 bit/s</translation>
    </message>
    <message>
        <source>Local IP address:</source>
        <translation>Lokale IP-Adresse:</translation>
    </message>
    <message>
        <source>Remote IP address:</source>
        <translation>Entfernte IP-Adresse:</translation>
    </message>
    <message>
        <source>DNS servers:</source>
        <translation>DNS-Server:</translation>
    </message>
    <message>
        <source>Bytes sent:</source>
        <translation>Gesendete Bytes:</translation>
    </message>
    <message>
        <source>Bytes received:</source>
        <translation>Empfangene Bytes:</translation>
    </message>
    <message>
        <source>no password given</source>
        <translation>kein Kennwort angegeben</translation>
    </message>
    <message>
        <source>no password is kept for %1 on %2, and standard input is no terminal to ask on; give * to read it from there</source>
        <translation>für %1 bei %2 ist kein Kennwort gespeichert, und die Standardeingabe ist kein Terminal, auf dem danach gefragt werden kann; geben Sie * an, um es von dort zu lesen</translation>
    </message>
    <message numerus="yes">
        <source>stopped after %n attempt(s), the limit set in Redial Settings. Numbers tried:</source>
        <translation>
            <numerusform>nach %n Versuch aufgehört, wie unter Wahlwiederholung eingestellt. Gewählte Rufnummern:</numerusform>
            <numerusform>nach %n Versuchen aufgehört, wie unter Wahlwiederholung eingestellt. Gewählte Rufnummern:</numerusform>
        </translation>
    </message>
    <message>
        <source>Dials a dial-up connection of the phonebook and waits until it is connected, printing
each state of the call on a line.

  telvane-dial NAME [USER [PASSWORD|*]] [/PHONE:NUMBER]   dial NAME
  telvane-dial NAME /DISCONNECT                           hang NAME up
  telvane-dial                                            list the connections up
  telvane-dial --status [NAME]                            show their figures

Without USER the account kept for NAME is used; with USER alone, the password kept for
that user. * asks for the password without showing it (or reads a line from standard
input when that is no terminal); a password given as an argument can be seen by other
users of the machine. Without /PHONE: the numbers of NAME in Telvane.ini are dialled in
order behind their prefix, moving on to the next on a busy line, as Telvane does, with
the pause and the attempt limit of its Redial Settings ([Redial] Pause= and Attempts=).
Ctrl+C, or standard output closed (telvane-dial NAME | head -1), hangs up the call being
set up.

Exit status: 0 when connected (or hung up, or listed); for a failure the RAS code less
600 (676, the line is busy, exits 76; 631, stopped, 31; 638, --timeout ran out, 38), and
255 for other codes and for arguments that fit no shape. The code and its text are
written to standard error.</source>
        <translation>Wählt eine DFÜ-Verbindung des Telefonbuchs und wartet, bis sie verbunden ist; jeder
Zustand des Anrufs wird in einer eigenen Zeile ausgegeben.

  telvane-dial NAME [USER [PASSWORD|*]] [/PHONE:NUMBER]   NAME wählen
  telvane-dial NAME /DISCONNECT                           bei NAME auflegen
  telvane-dial                                            bestehende Verbindungen auflisten
  telvane-dial --status [NAME]                            ihre Werte zeigen

Ohne USER wird das für NAME gespeicherte Konto verwendet, mit USER allein das für diesen
Benutzer gespeicherte Kennwort. * fragt nach dem Kennwort, ohne es anzuzeigen (oder liest
eine Zeile von der Standardeingabe, wenn diese kein Terminal ist); ein als Argument
angegebenes Kennwort können andere Benutzer des Rechners sehen. Ohne /PHONE: werden die
Rufnummern von NAME aus Telvane.ini der Reihe nach mit ihrer Vorwahl gewählt; bei
besetzter Leitung geht es wie in Telvane zur nächsten weiter, mit der Pause und der
Höchstzahl der Versuche aus der Wahlwiederholung ([Redial] Pause= und Attempts=).
Strg+C oder eine geschlossene Standardausgabe (telvane-dial NAME | head -1) legt beim
Anruf im Aufbau auf.

Rückgabewert: 0, wenn verbunden (oder aufgelegt oder aufgelistet); bei einem Fehler der
RAS-Code minus 600 (676, die Leitung ist besetzt, ergibt 76; 631, abgebrochen, 31; 638,
--timeout abgelaufen, 38), und 255 für andere Codes und für Argumente, die zu keiner Form
passen. Der Code und sein Text stehen in der Standardfehlerausgabe.</translation>
    </message>
    <message>
        <source>Shows the figures of each connection up (of NAME alone when given): device, number, time online, speed, addresses, DNS servers and bytes.</source>
        <translation>Zeigt die Werte jeder bestehenden Verbindung (nur von NAME, wenn angegeben): Gerät, Rufnummer, Verbindungsdauer, Geschwindigkeit, Adressen, DNS-Server und Bytes.</translation>
    </message>
    <message>
        <source>Writes lines of fields for scripts, separated by &apos;:&apos; (a &apos;:&apos; in a field as \:, a backslash as \\), without decoration.</source>
        <translation>Schreibt Zeilen aus Feldern für Skripte, getrennt durch &apos;:&apos; (ein &apos;:&apos; in einem Feld als \:, ein umgekehrter Schrägstrich als \\), ohne Beiwerk.</translation>
    </message>
    <message>
        <source>Ends the dial, all its attempts, when it is not connected within SECONDS, and hangs up the call being set up (exit status 38).</source>
        <translation>Beendet das Wählen mit allen Versuchen, wenn es nicht innerhalb von SECONDS Sekunden verbunden ist, und legt beim Anruf im Aufbau auf (Rückgabewert 38).</translation>
    </message>
    <message numerus="yes">
        <source>not connected to %1 within the %n second(s) of --timeout</source>
        <translation>
            <numerusform>nicht innerhalb der %n Sekunde von --timeout mit %1 verbunden</numerusform>
            <numerusform>nicht innerhalb der %n Sekunden von --timeout mit %1 verbunden</numerusform>
        </translation>
    </message>
    <message>
        <source>standard output was closed, so the dial was stopped</source>
        <translation>die Standardausgabe wurde geschlossen, daher wurde das Wählen abgebrochen</translation>
    </message>
    <message>
        <source>no transcript to write: only a call on a serial line has one</source>
        <translation>keine Mitschrift zu schreiben: nur ein Anruf über eine serielle Leitung hat eine</translation>
    </message>
    <message>
        <source>the transcript could not be written to %1</source>
        <translation>die Mitschrift konnte nicht nach %1 geschrieben werden</translation>
    </message>
    <message>
        <source>Writes what the modem and pppd said on the call to FILE, to attach to a bug report (a call on a serial line).</source>
        <translation>Schreibt, was Modem und pppd bei dem Anruf gesagt haben, in DATEI, um es einem Fehlerbericht beizulegen (ein Anruf über eine serielle Leitung).</translation>
    </message>
    <message numerus="yes">
        <source>%n attempt(s) left</source>
        <translation>
            <numerusform>%n Versuch übrig</numerusform>
            <numerusform>%n Versuche übrig</numerusform>
        </translation>
    </message>
    <message>
        <source>the SIM card of %1 needs its PIN, and there is no terminal to ask for it on: dial from a terminal, or keep the PIN on the connection&apos;s Mobile page</source>
        <translation>die SIM-Karte von %1 braucht ihre PIN, und es gibt kein Terminal, auf dem danach gefragt werden kann: Wählen Sie in einem Terminal, oder speichern Sie die PIN auf der Seite Mobil der Verbindung</translation>
    </message>
    <message>
        <source>the SIM card of %1 needs its PIN (%2), and there is no terminal to ask for it on: dial from a terminal, or keep the PIN on the connection&apos;s Mobile page</source>
        <translation>die SIM-Karte von %1 braucht ihre PIN (%2), und es gibt kein Terminal, auf dem danach gefragt werden kann: Wählen Sie in einem Terminal, oder speichern Sie die PIN auf der Seite Mobil der Verbindung</translation>
    </message>
    <message>
        <source>SIM PIN for %1: </source>
        <translation>SIM-PIN für %1: </translation>
    </message>
    <message>
        <source>SIM PIN for %1 (%2): </source>
        <translation>SIM-PIN für %1 (%2): </translation>
    </message>
    <message>
        <source>The PIN is 4 to 8 digits.</source>
        <translation>Die PIN besteht aus 4 bis 8 Ziffern.</translation>
    </message>
    <message>
        <source>the modem is roaming on a network abroad</source>
        <translation>das Modem ist per Roaming in einem Netz im Ausland</translation>
    </message>
    <message>
        <source>the modem is roaming on %1, a network abroad</source>
        <translation>das Modem ist per Roaming in %1, einem Netz im Ausland</translation>
    </message>
    <message>
        <source>there is no terminal to ask whether to dial; allow roaming on the connection&apos;s Mobile page to dial from a script</source>
        <translation>es gibt kein Terminal, auf dem gefragt werden kann, ob gewählt werden soll; erlauben Sie Roaming auf der Seite Mobil der Verbindung, um aus einem Skript zu wählen</translation>
    </message>
    <message>
        <source>A call there may cost more. Dial %1 all the same? [y/N] </source>
        <translation>Eine Verbindung dort kann mehr kosten. %1 trotzdem wählen? [j/N] </translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
</context>
<context>
    <name>telvane-logon</name>
    <message>
        <source>Uses FOLDER as the system root instead of the user&apos;s own.</source>
        <translation>Verwendet FOLDER als Systemordner statt des eigenen.</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Starts the shortcuts of Telvane&apos;s Startup folder: Telvane or Traylark, as chosen in
Telvane&apos;s Startup Options. Your desktop session runs it when you log in, through the
autostart entry telvane-logon.desktop, which the Startup Options write.</source>
        <translation>Startet die Verknüpfungen im Autostart-Ordner von Telvane: Telvane oder Traylark, wie in
den Startoptionen von Telvane gewählt. Ihre Arbeitsumgebung führt es bei der Anmeldung über
den Autostart-Eintrag telvane-logon.desktop aus, den die Startoptionen schreiben.</translation>
    </message>
</context>
<context>
    <name>traylark</name>
    <message>
        <source>&amp;Hang Up %1</source>
        <translation>&amp;Auflegen: %1</translation>
    </message>
    <message>
        <source>Hang Up %1</source>
        <translation>Auflegen: %1</translation>
    </message>
    <message>
        <source>&amp;Open Telvane</source>
        <translation>Telvane ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>Verbindung mit %1 wird hergestellt</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Connection state unknown (RAS error %1)</source>
        <translation>Verbindungszustand unbekannt (RAS-Fehler %1)</translation>
    </message>
    <message>
        <source>Connected to %1.</source>
        <translation>Verbunden mit %1.</translation>
    </message>
    <message>
        <source>%1 dropped.</source>
        <translation>Die Verbindung mit %1 ist abgebrochen.</translation>
    </message>
    <message>
        <source>%1 dropped: %2</source>
        <translation>Die Verbindung mit %1 ist abgebrochen: %2</translation>
    </message>
    <message>
        <source>The call to %1 failed.</source>
        <translation>Der Anruf bei %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The call to %1 failed: %2</source>
        <translation>Der Anruf bei %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Connection up</source>
        <translation>Verbindung hergestellt</translation>
    </message>
    <message>
        <source>Connection dropped</source>
        <translation>Verbindung abgebrochen</translation>
    </message>
    <message>
        <source>Call failed</source>
        <translation>Anruf fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>ui::ConnectionCommands</name>
    <message>
        <source>Hang Up</source>
        <translation>Auflegen</translation>
    </message>
    <message>
        <source>Hang up %1?</source>
        <translation>Bei %1 auflegen und die Verbindung trennen?</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Delete the connection %1?

Its phone numbers, its user name and its password are deleted with it.</source>
        <translation>Die Verbindung %1 löschen?

Ihre Rufnummern, ihr Benutzername und ihr Kennwort werden mit ihr gelöscht.</translation>
    </message>
    <message>
        <source>The removal of the phone numbers of %1</source>
        <translation>Das Entfernen der Rufnummern von %1</translation>
    </message>
</context>
<context>
    <name>ui::DialRun</name>
    <message>
        <source>%1 was busy.</source>
        <translation>%1 war besetzt.</translation>
    </message>
    <message numerus="yes">
        <source>Telvane has stopped after %n attempt(s), the limit set in Redial Settings.

Numbers tried: %1</source>
        <translation>
            <numerusform>Telvane hat nach %n Versuch aufgehört, wie unter Wahlwiederholung eingestellt.

Gewählte Rufnummern: %1</numerusform>
            <numerusform>Telvane hat nach %n Versuchen aufgehört, wie unter Wahlwiederholung eingestellt.

Gewählte Rufnummern: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>The modem is roaming on a network abroad, where a call may cost more.</source>
        <translation>Das Modem ist per Roaming in einem Netz im Ausland, wo eine Verbindung mehr kosten kann.</translation>
    </message>
    <message>
        <source>The modem is roaming on %1, a network abroad, where a call may cost more.</source>
        <translation>Das Modem ist per Roaming in %1, einem Netz im Ausland, wo eine Verbindung mehr kosten kann.</translation>
    </message>
    <message>
        <source>Dial %1 all the same?</source>
        <translation>%1 trotzdem wählen?</translation>
    </message>
</context>
<context>
    <name>ui::Figures</name>
    <message>
        <source>%1 (simulated)</source>
        <translation>%1 (simuliert)</translation>
    </message>
    <message>
        <source>roaming</source>
        <translation>Roaming</translation>
    </message>
    <message>
        <source>%1 of 5</source>
        <translation>%1 von 5</translation>
    </message>
    <message>
        <source>signal %1 of 5</source>
        <translation>Signal %1 von 5</translation>
    </message>
</context>
<context>
    <name>ui::FrmAbout</name>
    <message>
        <source>The prefix can&apos;t contain line breaks or other control characters.

Please try again</source>
        <translation>Die Vorwahl darf keine Zeilenumbrüche oder anderen Steuerzeichen enthalten.

Bitte versuchen Sie es noch einmal</translation>
    </message>
    <message>
        <source>The prefix</source>
        <translation>Die Vorwahl</translation>
    </message>
</context>
<context>
    <name>ui::FrmAsyncDial</name>
    <message>
        <source>Dialing the next number in %1 s (attempt %2 of %3)</source>
        <translation>Die nächste Rufnummer wird in %1 s gewählt (Versuch %2 von %3)</translation>
    </message>
    <message>
        <source>Dialing the next number in %1 s (attempt %2)</source>
        <translation>Die nächste Rufnummer wird in %1 s gewählt (Versuch %2)</translation>
    </message>
    <message>
        <source>The line dropped. Reconnecting in %1 s.</source>
        <translation>Die Verbindung ist abgebrochen. Neuer Verbindungsaufbau in %1 s.</translation>
    </message>
    <message>
        <source>Call status</source>
        <translation>Anrufstatus</translation>
    </message>
    <message>
        <source>Line busy.</source>
        <translation>Die Leitung ist besetzt.</translation>
    </message>
</context>
<context>
    <name>ui::FrmCallHistory</name>
    <message>
        <source>Call History</source>
        <translation>Anrufverlauf</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Rufnummer</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Clear the call history?</source>
        <translation>Den Anrufverlauf leeren?</translation>
    </message>
    <message>
        <source>Save &amp;Transcript…</source>
        <translation>Mi&amp;tschrift speichern…</translation>
    </message>
    <message>
        <source>Saves what the modem and pppd said on this call to a file, to attach to a bug report</source>
        <translation>Speichert, was Modem und pppd bei diesem Anruf gesagt haben, in einer Datei, um es einem Fehlerbericht beizulegen</translation>
    </message>
    <message>
        <source>The transcript of this call is no longer kept.</source>
        <translation>Die Mitschrift dieses Anrufs wird nicht mehr aufbewahrt.</translation>
    </message>
    <message>
        <source>Save Transcript</source>
        <translation>Mitschrift speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>The transcript could not be saved in %1: %2</source>
        <translation>Die Mitschrift konnte nicht in %1 gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>ui::FrmChooseConnection</name>
    <message>
        <source>Which connection?</source>
        <translation>Welche Verbindung?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ui::FrmMain</name>
    <message>
        <source>Click to dial the selected connection</source>
        <translation>Klicken, um die markierte Verbindung zu wählen</translation>
    </message>
    <message>
        <source>&amp;Hang Up</source>
        <translation>A&amp;uflegen</translation>
    </message>
    <message>
        <source>S&amp;tatus…</source>
        <translation>S&amp;tatus…</translation>
    </message>
    <message>
        <source>&amp;Call History…</source>
        <translation>Anruf&amp;verlauf…</translation>
    </message>
    <message>
        <source>&amp;Redial Settings...</source>
        <translation>&amp;Wahlwiederholung...</translation>
    </message>
    <message>
        <source>Connection status</source>
        <translation>Verbindungsstatus</translation>
    </message>
    <message>
        <source>&amp;Delete…</source>
        <translation>&amp;Löschen…</translation>
    </message>
    <message>
        <source>%1 has no phone number to dial.

Add one with Phone Numbers, Add (or a right click in the list of phone numbers), then press Dial again.</source>
        <translation>%1 hat keine Rufnummer zum Wählen.

Fügen Sie eine mit Phone Numbers, Add hinzu (oder mit einem Rechtsklick in die Liste der Rufnummern) und drücken Sie dann noch einmal Dial.</translation>
    </message>
</context>
<context>
    <name>ui::FrmRedial</name>
    <message>
        <source>Redial Settings</source>
        <translation>Wahlwiederholung</translation>
    </message>
    <message>
        <source>Redial and Reconnect</source>
        <translation>Wahlwiederholung und Neuverbindung</translation>
    </message>
    <message>
        <source>&amp;Reconnect if the line drops</source>
        <translation>Bei Verbindungsabbruch &amp;neu verbinden</translation>
    </message>
    <message>
        <source>Ask &amp;again for the user name and password when they are rejected</source>
        <translation>Benutzername und Kennwort &amp;erneut abfragen, wenn sie abgelehnt werden</translation>
    </message>
    <message>
        <source>Redial a&amp;ttempts</source>
        <translation>Wahl&amp;versuche</translation>
    </message>
    <message>
        <source>(0 = no limit)</source>
        <translation>(0 = unbegrenzt)</translation>
    </message>
    <message>
        <source>&amp;Pause between attempts</source>
        <translation>&amp;Pause zwischen den Versuchen</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Redial attempts must be a whole number from 0 to %1; 0 means no limit.

Please try again</source>
        <translation>Die Zahl der Wahlversuche muss eine ganze Zahl von 0 bis %1 sein; 0 bedeutet unbegrenzt.

Bitte versuchen Sie es noch einmal</translation>
    </message>
    <message>
        <source>The pause between attempts must be a whole number of seconds from 0 to %1.

Please try again</source>
        <translation>Die Pause zwischen den Versuchen muss eine ganze Zahl von 0 bis %1 Sekunden sein.

Bitte versuchen Sie es noch einmal</translation>
    </message>
    <message>
        <source>The redial settings</source>
        <translation>Die Einstellungen der Wahlwiederholung</translation>
    </message>
</context>
<context>
    <name>ui::FrmSimPin</name>
    <message>
        <source>SIM PIN: %1</source>
        <translation>SIM-PIN: %1</translation>
    </message>
    <message>
        <source>The SIM card of the modem for %1 is locked. Type its PIN to unlock it.</source>
        <translation>Die SIM-Karte des Modems für %1 ist gesperrt. Geben Sie ihre PIN ein, um sie zu entsperren.</translation>
    </message>
    <message>
        <source>The SIM refused the PIN it was given.</source>
        <translation>Die SIM hat die ihr gegebene PIN abgelehnt.</translation>
    </message>
    <message>
        <source>Only 1 attempt is left: a wrong PIN now blocks the SIM, which then needs its PUK.</source>
        <translation>Nur noch 1 Versuch: Eine falsche PIN sperrt jetzt die SIM, die dann ihre PUK braucht.</translation>
    </message>
    <message numerus="yes">
        <source>%n attempt(s) left before the SIM is blocked.</source>
        <translation>
            <numerusform>%n Versuch übrig, bevor die SIM gesperrt wird.</numerusform>
            <numerusform>%n Versuche übrig, bevor die SIM gesperrt wird.</numerusform>
        </translation>
    </message>
    <message>
        <source>The modem does not say how many attempts are left; a SIM is blocked after three wrong PINs.</source>
        <translation>Das Modem sagt nicht, wie viele Versuche übrig sind; eine SIM wird nach drei falschen PINs gesperrt.</translation>
    </message>
    <message>
        <source>SIM PIN</source>
        <translation>SIM-PIN</translation>
    </message>
    <message>
        <source>SIM &amp;PIN:</source>
        <translation>SIM-&amp;PIN:</translation>
    </message>
    <message>
        <source>&amp;Save the PIN for this connection</source>
        <translation>PIN für diese Verbindung &amp;speichern</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The PIN is 4 to 8 digits.</source>
        <translation>Die PIN besteht aus 4 bis 8 Ziffern.</translation>
    </message>
</context>
<context>
    <name>ui::FrmStatus</name>
    <message>
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Verbindung:</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Cause:</source>
        <translation>Ursache:</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Number dialled:</source>
        <translation>Gewählte Rufnummer:</translation>
    </message>
    <message>
        <source>Connected since:</source>
        <translation>Verbunden seit:</translation>
    </message>
    <message>
        <source>Time online:</source>
        <translation>Verbindungsdauer:</translation>
    </message>
    <message>
        <source>Connect speed:</source>
        <translation>Verbindungsgeschwindigkeit:</translation>
    </message>
    <message>
        <source>Local IP address:</source>
        <translation>Lokale IP-Adresse:</translation>
    </message>
    <message>
        <source>Remote IP address:</source>
        <translation>Entfernte IP-Adresse:</translation>
    </message>
    <message>
        <source>DNS servers:</source>
        <translation>DNS-Server:</translation>
    </message>
    <message>
        <source>Bytes sent:</source>
        <translation>Gesendete Bytes:</translation>
    </message>
    <message>
        <source>Bytes received:</source>
        <translation>Empfangene Bytes:</translation>
    </message>
    <message>
        <source>&amp;Hang Up</source>
        <translation>&amp;Auflegen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1 bps</source>
        <translation>%1 bit/s</translation>
    </message>
    <message>
        <source>Not connected.</source>
        <translation>Nicht verbunden.</translation>
    </message>
    <message>
        <source>Network:</source>
        <translation>Netz:</translation>
    </message>
    <message>
        <source>Signal:</source>
        <translation>Signal:</translation>
    </message>
    <message>
        <source>, read before dialling: the modem&apos;s second port could not be used</source>
        <translation>, vor dem Wählen gelesen: Der zweite Anschluss des Modems war nicht nutzbar</translation>
    </message>
    <message>
        <source>, read before dialling: the modem&apos;s one port carries the connection</source>
        <translation>, vor dem Wählen gelesen: Der einzige Anschluss des Modems trägt die Verbindung</translation>
    </message>
</context>
<context>
    <name>ui::PhoneCommands</name>
    <message>
        <source>A phone number can&apos;t contain line breaks or other control characters.

Please try again</source>
        <translation>Eine Rufnummer darf keine Zeilenumbrüche oder anderen Steuerzeichen enthalten.

Bitte versuchen Sie es noch einmal</translation>
    </message>
    <message>
        <source>The removal of %1</source>
        <translation>Das Entfernen von %1</translation>
    </message>
    <message>
        <source>The new order of the numbers</source>
        <translation>Die neue Reihenfolge der Rufnummern</translation>
    </message>
</context>
<context>
    <name>ui::SettingsFile</name>
    <message>
        <source>The file or its folder is read-only, or you may not write there.</source>
        <translation>Die Datei oder ihr Ordner ist schreibgeschützt, oder Sie dürfen dort nicht schreiben.</translation>
    </message>
    <message>
        <source>Its folder is missing.</source>
        <translation>Ihr Ordner fehlt.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The file could not be written (error %1).</source>
        <translation>Die Datei konnte nicht geschrieben werden (Fehler %1).</translation>
    </message>
    <message>
        <source>%1 could not be saved: Telvane could not write its settings file %2.

%3</source>
        <translation>%1 konnte nicht gespeichert werden: Telvane konnte seine Einstellungsdatei %2 nicht schreiben.

%3</translation>
    </message>
</context>
<context>
    <name>ui::StartupCommand</name>
    <message>
        <source>The shortcut is in the Startup folder, but it will not start at login: Telvane could not set up its autostart entry.

%1</source>
        <translation>Die Verknüpfung liegt im Autostart-Ordner, wird bei der Anmeldung aber nicht gestartet: Telvane konnte seinen Autostart-Eintrag nicht anlegen.

%1</translation>
    </message>
</context>
<context>
    <name>ui::StatusLine</name>
    <message>
        <source>state unknown</source>
        <translation>Zustand unbekannt</translation>
    </message>
    <message>
        <source>Connection state unknown.</source>
        <translation>Verbindungszustand unbekannt.</translation>
    </message>
    <message>
        <source>Not connected.</source>
        <translation>Nicht verbunden.</translation>
    </message>
    <message numerus="yes">
        <source>Connected: %n connections.</source>
        <translation>
            <numerusform>Verbunden: %n Verbindung.</numerusform>
            <numerusform>Verbunden: %n Verbindungen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Connected to %1 since %2</source>
        <translation>Verbunden mit %1 seit %2</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>%1 bps</source>
        <translation>%1 bit/s</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbindung mit %1 wird hergestellt…</translation>
    </message>
</context>
</TS>
