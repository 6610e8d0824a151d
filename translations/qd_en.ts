<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Archiver</name>
    <message>
        <source>書庫の形式を特定できませんでした。</source>
        <translation>the archive&apos;s format could not be determined</translation>
    </message>
    <message>
        <source>書庫の形式を判別できません。</source>
        <translation>the archive&apos;s format cannot be recognised</translation>
    </message>
    <message>
        <source>%1 書庫からの%2自己解凍書庫の作成には &apos;%3&apos; ファイルが必要です。</source>
        <translation>A self-extracting archive made from a %1 archive needs the file &apos;%4&apos;, which is not installed</translation>
    </message>
    <message>
        <source>Abstract method &apos;TArchiver.LoadDLL&apos; was called</source>
        <translation>Abstract method &apos;TArchiver.LoadDLL&apos; was called</translation>
    </message>
    <message>
        <source>Abstract method &apos;TArchiver.FreeDLL&apos; was called</source>
        <translation>Abstract method &apos;TArchiver.FreeDLL&apos; was called</translation>
    </message>
    <message>
        <source>この形式では書庫ファイルの作成をサポートしておりません。</source>
        <translation>archives of this format cannot be made</translation>
    </message>
    <message>
        <source>この形式の書庫ではファイルの削除をサポートしておりません。</source>
        <translation>files cannot be deleted from archives of this format</translation>
    </message>
    <message>
        <source>この形式の書庫では書庫の更新をサポートしておりません。</source>
        <translation>archives of this format cannot be updated</translation>
    </message>
    <message>
        <source>この形式では自己解凍書庫の作成をサポートしておりません。</source>
        <translation>self-extracting archives of this format cannot be made</translation>
    </message>
    <message>
        <source>この形式ではメモリへの展開をサポートしておりません。</source>
        <translation>archives of this format cannot be extracted into memory</translation>
    </message>
    <message>
        <source>この形式では書庫チェック機能をサポートしておりません。</source>
        <translation>archives of this format cannot be checked</translation>
    </message>
    <message>
        <source>entry not bound: %1</source>
        <translation>entry not bound: %1</translation>
    </message>
    <message>
        <source>%1 を扱うには %2 が 必要です。</source>
        <translation>%1 need the archiver library %3, which is not installed</translation>
    </message>
    <message>
        <source>%1 に %2 のエントリが見つかりません。</source>
        <translation>the archiver library %1 has no entry %2</translation>
    </message>
    <message>
        <source>Cannot assign a %1 to a %2</source>
        <translation>Cannot assign a %1 to a %2</translation>
    </message>
    <message>
        <source>ARJ 形式書庫</source>
        <translation>ARJ archives</translation>
    </message>
    <message>
        <source>BGA 形式書庫</source>
        <translation>BGA archives</translation>
    </message>
    <message>
        <source>CAB 形式書庫</source>
        <translation>CAB archives</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
    <message>
        <source>Range check error</source>
        <translation>Range check error</translation>
    </message>
    <message>
        <source>Cannot enter the folder &quot;%1&quot;. %2</source>
        <translation>Cannot enter the folder &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>LHA 形式書庫</source>
        <translation>LHA archives</translation>
    </message>
    <message>
        <source>Integer overflow</source>
        <translation>Integer overflow</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;</source>
        <translation>Cannot open file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;</source>
        <translation>Cannot create file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;</source>
        <translation>Cannot write file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;: it is the file to be copied into it</source>
        <translation>Cannot create file &quot;%1&quot;: it is the file to be copied into it</translation>
    </message>
    <message>
        <source>スイッチと読まれる書庫名はコマンドラインに渡せません: %1</source>
        <translation>an archive name that would be read as a switch cannot be passed on the command line: %1</translation>
    </message>
    <message>
        <source>RAR 形式書庫</source>
        <translation>RAR archives</translation>
    </message>
    <message>
        <source>7z 形式書庫</source>
        <translation>7z archives</translation>
    </message>
    <message>
        <source>16bit SFX を作成することはできません。</source>
        <translation>16-bit self-extracting archives cannot be made</translation>
    </message>
    <message>
        <source>tar/tgz/taz/bz2 形式書庫</source>
        <translation>tar/tgz/taz/bz2 archives</translation>
    </message>
    <message>
        <source>BZ2 形式書庫は自己解凍形式にできません。</source>
        <translation>BZ2 archives cannot be made self-extracting</translation>
    </message>
    <message>
        <source>YZ1 形式書庫</source>
        <translation>YZ1 archives</translation>
    </message>
    <message>
        <source>yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。</source>
        <translation>a DOS self-extracting archive made from a yz1 archive needs yzdos16.sfx, which is not installed</translation>
    </message>
    <message>
        <source>yz1 書庫からのWin32自己解凍書庫の作成には yzw32cui.sfx か yzdec.exe が必要です。</source>
        <translation>a Win32 self-extracting archive made from a yz1 archive needs yzw32cui.sfx or yzdec.exe, neither of which is installed</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;</source>
        <translation>Cannot read file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The archive &quot;%1&quot; is too large for a self-extracting archive</source>
        <translation>The archive &quot;%1&quot; is too large for a self-extracting archive</translation>
    </message>
    <message>
        <source>%1 のエントリが DLL に見つかりませんでした。</source>
        <translation>the entry %1 was not found in the archiver library</translation>
    </message>
    <message>
        <source>ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。</source>
        <translation>extracting a ZIP archive needs the archiver library %1 or %2, neither of which is installed</translation>
    </message>
    <message>
        <source>ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。</source>
        <translation>making a ZIP archive needs the archiver library %1 or %2, neither of which is installed</translation>
    </message>
    <message>
        <source>前後に空白のある名前はコマンドラインに渡せません: %1</source>
        <translation>a name that begins or ends with a space cannot be passed on the command line: %1</translation>
    </message>
    <message>
        <source>二重引用符を含む名前はコマンドラインに渡せません: %1</source>
        <translation>a name that holds a double quote cannot be passed on the command line: %1</translation>
    </message>
    <message>
        <source>改行を含む名前はレスポンスファイルに書けません: %1</source>
        <translation>a name that holds a line break cannot be written to a response file: %1</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Cannot create file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;. %2</source>
        <translation>Cannot write file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>%1 are not supported on this system: no archiver library for them exists on Linux</source>
        <translation>%1 are not supported on this system: no archiver library for them exists on Linux</translation>
    </message>
    <message>
        <source>Cannot handle &quot;%2&quot;: %1 are not supported on this system, as no archiver library for them exists on Linux</source>
        <translation>Cannot handle &quot;%2&quot;: %1 are not supported on this system, as no archiver library for them exists on Linux</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Cannot remove %1: %2</source>
        <translation>Cannot remove %1: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: the program path holds a line break</source>
        <translation>Cannot write %1: the program path holds a line break</translation>
    </message>
    <message>
        <source>Cannot create the folder %1: %2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
</context>
<context>
    <name>CardRuns</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>exit %1</source>
        <translation>exit %1</translation>
    </message>
    <message>
        <source>killed by %1</source>
        <translation>killed by %1</translation>
    </message>
    <message>
        <source>running</source>
        <translation>running</translation>
    </message>
    <message>
        <source>status unknown</source>
        <translation>status unknown</translation>
    </message>
    <message>
        <source>▶ running since %1</source>
        <translation>▶ running since %1</translation>
    </message>
    <message>
        <source>✔ ok %1, %2</source>
        <translation>✔ ok %1, %2</translation>
    </message>
    <message>
        <source>✘ exit %1 %2</source>
        <translation>✘ exit %1 %2</translation>
    </message>
    <message>
        <source>✘ %1 %2</source>
        <extracomment>A program ended by a signal: the signal&apos;s name (SIGKILL) and the time it ended.</extracomment>
        <translation>✘ %1 %2</translation>
    </message>
    <message>
        <source>? ended while Quorin was not running</source>
        <translation>? ended while Quorin was not running</translation>
    </message>
    <message>
        <source>▶ since %1</source>
        <translation>▶ since %1</translation>
    </message>
    <message>
        <source>✔ %1</source>
        <translation>✔ %1</translation>
    </message>
    <message>
        <source>%1  running</source>
        <translation>%1  running</translation>
    </message>
    <message>
        <source>%1  ended while Quorin was not running</source>
        <translation>%1  ended while Quorin was not running</translation>
    </message>
    <message>
        <source>%1  ok after %2</source>
        <translation>%1  ok after %2</translation>
    </message>
    <message>
        <source>%1  %2 after %3</source>
        <extracomment>The run&apos;s start, how it ended (exit 3, killed by SIGTERM) and how long it ran.</extracomment>
        <translation>%1  %2 after %3</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; takes no value</source>
        <translation>option &apos;--%1&apos; takes no value</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; given twice</source>
        <translation>option &apos;--%1&apos; given twice</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; needs a value</source>
        <translation>option &apos;--%1&apos; needs a value</translation>
    </message>
</context>
<context>
    <name>DateTime</name>
    <message>
        <source>Invalid argument to date encode</source>
        <translation>Invalid argument to date encode</translation>
    </message>
    <message>
        <source>Invalid argument to time encode</source>
        <translation>Invalid argument to time encode</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid time</source>
        <translation>&apos;%1&apos; is not a valid time</translation>
    </message>
</context>
<context>
    <name>Dorvane</name>
    <message>
        <source>Usage: dorvane [--job NAME] [exec] [exit]
       dorvane --help | --version

Copies, compresses or deletes one file, as the stored job says.

  exec         run the stored job at once, without a question
  exit         end when start-up is over (with exec: run unattended)
  --job NAME   use the job file NAME.ini instead of dorvane.ini
  --help       show this help and end
  --version    show the version and end

The words exec and exit are read in any case, in order; other words are ignored.
See dorvane(1).
</source>
        <translation>Usage: dorvane [--job NAME] [exec] [exit]
       dorvane --help | --version

Copies, compresses or deletes one file, as the stored job says.

  exec         run the stored job at once, without a question
  exit         end when start-up is over (with exec: run unattended)
  --job NAME   use the job file NAME.ini instead of dorvane.ini
  --help       show this help and end
  --version    show the version and end

The words exec and exit are read in any case, in order; other words are ignored.
See dorvane(1).
</translation>
    </message>
    <message>
        <source>dorvane: job name &apos;%1&apos; refused: %2</source>
        <translation>dorvane: job name &apos;%1&apos; refused: %2</translation>
    </message>
    <message>
        <source>dorvane: no job named &apos;%1&apos; (no file %2)</source>
        <translation>dorvane: no job named &apos;%1&apos; (no file %2)</translation>
    </message>
    <message>
        <source>dorvane: no display to show the dialog on</source>
        <translation>dorvane: no display to show the dialog on</translation>
    </message>
</context>
<context>
    <name>DueTimes</name>
    <message>
        <source>the card is not active</source>
        <translation>the card is not active</translation>
    </message>
    <message>
        <source>the start time &quot;%1&quot; is not a time of day hh:mm:ss</source>
        <translation>the start time &quot;%1&quot; is not a time of day hh:mm:ss</translation>
    </message>
    <message>
        <source>no weekday, day number, first day or last day is chosen</source>
        <translation>no weekday, day number, first day or last day is chosen</translation>
    </message>
    <message>
        <source>day number %1 is no day of any month</source>
        <translation>day number %1 is no day of any month</translation>
    </message>
</context>
<context>
    <name>FmtEdit</name>
    <message>
        <source>Range check error</source>
        <translation>Range check error</translation>
    </message>
    <message>
        <source>Integer overflow</source>
        <translation>Integer overflow</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; is not a valid date</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>Unable to write to %1: %2</translation>
    </message>
    <message>
        <source>Unable to write to %1: the section name contains a line break or a reserved character</source>
        <translation>Unable to write to %1: the section name contains a line break or a reserved character</translation>
    </message>
    <message>
        <source>Unable to write to %1: the key contains a line break or a reserved character</source>
        <translation>Unable to write to %1: the key contains a line break or a reserved character</translation>
    </message>
    <message>
        <source>Unable to write to %1: the value contains a line break or a reserved character</source>
        <translation>Unable to write to %1: the value contains a line break or a reserved character</translation>
    </message>
    <message>
        <source>Unable to write to %1: empty or invalid name</source>
        <translation>Unable to write to %1: empty or invalid name</translation>
    </message>
</context>
<context>
    <name>IntConv</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
</context>
<context>
    <name>Job</name>
    <message>
        <source>the archiver failed with code %1</source>
        <translation>the archiver failed with code %1</translation>
    </message>
    <message>
        <source>the archiver failed with code %1: %2</source>
        <translation>the archiver failed with code %1: %2</translation>
    </message>
    <message>
        <source>the new archive does not pass its check</source>
        <translation>the new archive does not pass its check</translation>
    </message>
    <message>
        <source>File Copy %1 to %2</source>
        <translation>File Copy %1 to %2</translation>
    </message>
    <message>
        <source>File Compres %1 to %2</source>
        <translation>File Compress %1 to %2</translation>
    </message>
    <message>
        <source>File Delete as %1</source>
        <translation>File Delete as %1</translation>
    </message>
    <message>
        <source>May I do the %1?</source>
        <translation>May I do the %1?</translation>
    </message>
    <message>
        <source>no destination is named</source>
        <translation>no destination is named</translation>
    </message>
    <message>
        <source>cannot open the source &quot;%1&quot;: %2</source>
        <translation>cannot open the source &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; is not a file</source>
        <translation>the source &quot;%1&quot; is not a file</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; names no file</source>
        <translation>the destination &quot;%1&quot; names no file</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; is not a file</source>
        <translation>the destination &quot;%1&quot; is not a file</translation>
    </message>
    <message>
        <source>cannot write in the folder &quot;%1&quot;: %2</source>
        <translation>cannot write in the folder &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>cannot copy &quot;%1&quot; to &quot;%2&quot;: %3</source>
        <translation>cannot copy &quot;%1&quot; to &quot;%2&quot;: %3</translation>
    </message>
    <message>
        <source>cannot set the permissions of the copy: %1</source>
        <translation>cannot set the permissions of the copy: %1</translation>
    </message>
    <message>
        <source>cannot set the time of the copy: %1</source>
        <translation>cannot set the time of the copy: %1</translation>
    </message>
    <message>
        <source>cannot flush the copy to disk: %1</source>
        <translation>cannot flush the copy to disk: %1</translation>
    </message>
    <message>
        <source>cannot write the copy: %1</source>
        <translation>cannot write the copy: %1</translation>
    </message>
    <message>
        <source>cannot replace &quot;%1&quot;: %2</source>
        <translation>cannot replace &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the copy is in place but its folder cannot be flushed to disk: %1</source>
        <translation>the copy is in place but its folder cannot be flushed to disk: %1</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; is not a file and is not replaced</source>
        <translation>the destination &quot;%1&quot; is not a file and is not replaced</translation>
    </message>
    <message>
        <source>nothing was packed, no archive was made</source>
        <translation>nothing was packed, no archive was made</translation>
    </message>
    <message>
        <source>cannot set the permissions of the new archive: %1</source>
        <translation>cannot set the permissions of the new archive: %1</translation>
    </message>
    <message>
        <source>cannot flush the new archive to disk: %1</source>
        <translation>cannot flush the new archive to disk: %1</translation>
    </message>
    <message>
        <source>the new file cannot be flushed to disk; the source &quot;%1&quot; is kept</source>
        <translation>the new file cannot be flushed to disk; the source &quot;%1&quot; is kept</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; is read-only and is kept</source>
        <translation>the source &quot;%1&quot; is read-only and is kept</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; does not exist</source>
        <translation>the source &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; exists and &quot;Over Write Enable&quot; is not ticked</source>
        <translation>the destination &quot;%1&quot; exists and &quot;Over Write Enable&quot; is not ticked</translation>
    </message>
    <message>
        <source>the destination is the source itself</source>
        <translation>the destination is the source itself</translation>
    </message>
    <message>
        <source>no archiver is available</source>
        <translation>no archiver is available</translation>
    </message>
    <message>
        <source>cannot delete &quot;%1&quot;: %2</source>
        <translation>cannot delete &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the job name is empty</source>
        <translation>the job name is empty</translation>
    </message>
    <message>
        <source>the job name is longer than 200 bytes</source>
        <translation>the job name is longer than 200 bytes</translation>
    </message>
    <message>
        <source>a job name may not begin with &apos;.&apos;</source>
        <translation>a job name may not begin with &apos;.&apos;</translation>
    </message>
    <message>
        <source>a job name may not contain &apos;/&apos;</source>
        <translation>a job name may not contain &apos;/&apos;</translation>
    </message>
    <message>
        <source>a job name may not contain control characters</source>
        <translation>a job name may not contain control characters</translation>
    </message>
    <message>
        <source>JOB CARD Dialog</source>
        <translation>JOB CARD Dialog</translation>
    </message>
    <message>
        <source>JOB CARD Dialog - %1</source>
        <translation>JOB CARD Dialog - %1</translation>
    </message>
</context>
<context>
    <name>JobCards</name>
    <message>
        <source>ERROR:Irregular Parameter<byte value="xd"/>
%1</source>
        <translation>ERROR:Irregular Parameter</translation>
    </message>
</context>
<context>
    <name>JobLog</name>
    <message>
        <source>Cannot rename %1: %2</source>
        <translation>Cannot rename %1: %2</translation>
    </message>
    <message>
        <source>Cannot delete %1: %2</source>
        <translation>Cannot delete %1: %2</translation>
    </message>
    <message>
        <source>Cannot open log file %1: %2</source>
        <translation>Cannot open log file %1: %2</translation>
    </message>
    <message>
        <source>Cannot write log file %1: %2</source>
        <translation>Cannot write log file %1: %2</translation>
    </message>
</context>
<context>
    <name>LinesFile</name>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Cannot create file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Cannot open file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;. %2</source>
        <translation>Cannot read file &quot;%1&quot;. %2</translation>
    </message>
</context>
<context>
    <name>NextRuns</name>
    <message>
        <source>Never due: %1</source>
        <extracomment>Why a card is never launched (the card is not active, ...).</extracomment>
        <translation>Never due: %1</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The next due dates and times of a card, separated by commas or lines.</extracomment>
        <translation>Next: %1</translation>
    </message>
    <message>
        <source>never</source>
        <extracomment>Beside a job list line: the card is never due.</extracomment>
        <translation>never</translation>
    </message>
    <message>
        <source>Last runs:</source>
        <translation>Last runs:</translation>
    </message>
    <message>
        <source>the line is not ticked</source>
        <translation>the line is not ticked</translation>
    </message>
    <message>
        <source>off</source>
        <extracomment>Beside a job list line whose tick is off: the schedule passes the card.</extracomment>
        <translation>off</translation>
    </message>
</context>
<context>
    <name>Paths</name>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>cannot make the folder %1: %2</translation>
    </message>
    <message>
        <source>cannot write into the folder %1: %2</source>
        <translation>cannot write into the folder %1: %2</translation>
    </message>
</context>
<context>
    <name>Quorin</name>
    <message>
        <source>Usage: quorin [--hidden]
       quorin --headless
       quorin --export-systemd FOLDER
       quorin --help | --version

Starts the programs of its job cards at the days and times they name.

  --hidden     start with the window hidden in the notification area
               (minimized where there is none), as when started at login
  --headless   run the schedule with no window and no tray (no display needed);
               messages go to standard error and the log; SIGTERM ends it
  --export-systemd FOLDER
               write a systemd timer and service for each card that can be due
  --help       show this help and end
  --version    show the version and end

See quorin(1).
</source>
        <translation>Usage: quorin [--hidden]
       quorin --headless
       quorin --export-systemd FOLDER
       quorin --help | --version

Starts the programs of its job cards at the days and times they name.

  --hidden     start with the window hidden in the notification area
               (minimized where there is none), as when started at login
  --headless   run the schedule with no window and no tray (no display needed);
               messages go to standard error and the log; SIGTERM ends it
  --export-systemd FOLDER
               write a systemd timer and service for each card that can be due
  --help       show this help and end
  --version    show the version and end

See quorin(1).
</translation>
    </message>
    <message>
        <source>Settings, job list and log changes cannot be saved there.</source>
        <translation>Settings, job list and log changes cannot be saved there.</translation>
    </message>
    <message>
        <source>cannot read the job list %1: %2</source>
        <translation>cannot read the job list %1: %2</translation>
    </message>
    <message>
        <source>no units for %1</source>
        <translation>no units for %1</translation>
    </message>
    <message>
        <source>cannot write the units: %1</source>
        <translation>cannot write the units: %1</translation>
    </message>
    <message>
        <source>another copy is running already</source>
        <translation>another copy is running already</translation>
    </message>
</context>
<context>
    <name>QuorinModel</name>
    <message>
        <source>The card &quot;%1&quot; ended: %2 after %3.</source>
        <extracomment>A desktop notice: the card&apos;s note, how its program ended (exit 3, killed by SIGTERM) and how long it ran; the second form ends with the program&apos;s last lines.</extracomment>
        <translation>The card &quot;%1&quot; ended: %2 after %3.</translation>
    </message>
    <message>
        <source>The card &quot;%1&quot; ended: %2 after %3.
%4</source>
        <translation>The card &quot;%1&quot; ended: %2 after %3.
%4</translation>
    </message>
    <message>
        <source>Quorin: %1 failed</source>
        <translation>Quorin: %1 failed</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>line %1</translation>
    </message>
    <message>
        <source>The card &quot;%1&quot; could not be started: %2</source>
        <translation>The card &quot;%1&quot; could not be started: %2</translation>
    </message>
    <message>
        <source>The job list has %1 lines; only the first 100 were loaded and the rest was ignored.</source>
        <translation>The job list has %1 lines; only the first 100 were loaded and the rest was ignored.</translation>
    </message>
    <message>
        <source>Cant File Open<byte value="xd"/>
%1</source>
        <translation>Cant File Open</translation>
    </message>
</context>
<context>
    <name>Registry</name>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Failed to get data for &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>SystemdExport</name>
    <message>
        <source>line %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>line %1 (%2): %3</source>
        <translation>line %1 (%2): %3</translation>
    </message>
    <message>
        <source>no program to start in &quot;%1&quot;</source>
        <translation>no program to start in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the command line holds a NUL character, which no program can receive</source>
        <translation>the command line holds a NUL character, which no program can receive</translation>
    </message>
    <message>
        <source>no folder given</source>
        <translation>no folder given</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>cannot make the folder %1: %2</translation>
    </message>
    <message>
        <source>never due, %1</source>
        <translation>never due, %1</translation>
    </message>
</context>
<context>
    <name>qd::Application</name>
    <message>
        <source>Unknown exception</source>
        <translation>Unknown exception</translation>
    </message>
</context>
<context>
    <name>qd::HeadlessQuorin</name>
    <message>
        <source>running the schedule without a window (%1 job list lines)</source>
        <translation>running the schedule without a window (%1 job list lines)</translation>
    </message>
    <message>
        <source>ended</source>
        <translation>ended</translation>
    </message>
</context>
<context>
    <name>qd::SingleInstanceGuard</name>
    <message>
        <source>cannot use folder %1: %2</source>
        <translation>cannot use folder %1: %2</translation>
    </message>
    <message>
        <source>refusing %1: not a folder</source>
        <translation>refusing %1: not a folder</translation>
    </message>
    <message>
        <source>refusing %1: owned by another user</source>
        <translation>refusing %1: owned by another user</translation>
    </message>
    <message>
        <source>refusing %1: open to group or others</source>
        <translation>refusing %1: open to group or others</translation>
    </message>
    <message>
        <source>no private folder for the guard; running without it</source>
        <translation>no private folder for the guard; running without it</translation>
    </message>
    <message>
        <source>cannot open %1: %2; running without the guard</source>
        <translation>cannot open %1: %2; running without the guard</translation>
    </message>
    <message>
        <source>cannot lock %1: %2; running without the guard</source>
        <translation>cannot lock %1: %2; running without the guard</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>cannot listen on %1: %2</translation>
    </message>
</context>
<context>
    <name>qd::TCustomToolTipStyle</name>
    <message>
        <source>Cannot assign a %1 to a %2</source>
        <translation>Cannot assign a %1 to a %2</translation>
    </message>
</context>
<context>
    <name>qd::TDorvaneForm</name>
    <message>
        <source>Exit This Dialog</source>
        <translation>Exit This Dialog</translation>
    </message>
    <message>
        <source>Save on Setting</source>
        <translation>Save on Setting</translation>
    </message>
    <message>
        <source>Clear Setting</source>
        <translation>Clear Setting</translation>
    </message>
    <message>
        <source>Start Job</source>
        <translation>Start Job</translation>
    </message>
    <message>
        <source> Function </source>
        <translation> Function </translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Compress</source>
        <translation>Compress</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Choose the source file</source>
        <translation>Choose the source file</translation>
    </message>
    <message>
        <source>Source Delete</source>
        <translation>Source Delete</translation>
    </message>
    <message>
        <source>Dist.</source>
        <translation>Dist.</translation>
    </message>
    <message>
        <source>Choose the destination file</source>
        <translation>Choose the destination file</translation>
    </message>
    <message>
        <source>Over Write Enable</source>
        <translation>Over Write Enable</translation>
    </message>
    <message>
        <source>&amp;Notify failures</source>
        <translation>&amp;Notify failures</translation>
    </message>
    <message>
        <source>Show a desktop notice when an unattended job fails</source>
        <translation>Show a desktop notice when an unattended job fails</translation>
    </message>
    <message>
        <source>Welcome to JOB CARD Dialog. Exit now?</source>
        <translation>Welcome to JOB CARD Dialog. Exit now?</translation>
    </message>
    <message>
        <source>no function</source>
        <translation>no function</translation>
    </message>
    <message>
        <source>Dorvane: JOB failure</source>
        <translation>Dorvane: JOB failure</translation>
    </message>
    <message>
        <source>dorvane: JOB failure: %1</source>
        <translation>dorvane: JOB failure: %1</translation>
    </message>
    <message>
        <source>Successful!</source>
        <translation>Successful!</translation>
    </message>
    <message>
        <source>JOB failure</source>
        <translation>JOB failure</translation>
    </message>
</context>
<context>
    <name>qd::TItemForm</name>
    <message>
        <source>Item Editor</source>
        <translation>Item Editor</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>NOTE</source>
        <translation>NOTE</translation>
    </message>
    <message>
        <source>MON</source>
        <translation>MON</translation>
    </message>
    <message>
        <source>TUE</source>
        <translation>TUE</translation>
    </message>
    <message>
        <source>WED</source>
        <translation>WED</translation>
    </message>
    <message>
        <source>THU</source>
        <translation>THU</translation>
    </message>
    <message>
        <source>FRI</source>
        <translation>FRI</translation>
    </message>
    <message>
        <source>SAT</source>
        <translation>SAT</translation>
    </message>
    <message>
        <source>SUN</source>
        <translation>SUN</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Day number</source>
        <extracomment>The name a screen reader gives the edit beside the &quot;Day&quot; tick.</extracomment>
        <translation>Day number</translation>
    </message>
    <message>
        <source>Every month first day</source>
        <translation>Every month first day</translation>
    </message>
    <message>
        <source>Every month last day   </source>
        <translation>Every month last day   </translation>
    </message>
    <message>
        <source>Start UP</source>
        <translation>Start UP</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Choose the program</source>
        <extracomment>The name a screen reader gives the &quot;...&quot; button.</extracomment>
        <translation>Choose the program</translation>
    </message>
    <message>
        <source>Argument</source>
        <translation>Argument</translation>
    </message>
    <message>
        <source>TRUE</source>
        <translation>TRUE</translation>
    </message>
    <message>
        <source>Pass the argument</source>
        <extracomment>The name a screen reader gives the &quot;TRUE&quot; tick: the argument is passed.</extracomment>
        <translation>Pass the argument</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Clear All</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>&amp;Output</source>
        <translation>&amp;Output</translation>
    </message>
    <message>
        <source>Open the file that keeps what this card&apos;s program printed</source>
        <translation>Open the file that keeps what this card&apos;s program printed</translation>
    </message>
    <message>
        <source>Not run yet</source>
        <translation>Not run yet</translation>
    </message>
    <message>
        <source>Last run: %1</source>
        <extracomment>The editor&apos;s line of the card&apos;s last result (✔ ok 02:00:12, 12 s).</extracomment>
        <translation>Last run: %1</translation>
    </message>
    <message>
        <source>%1 cannot hold a comma or a line break: the job list file separates its fields with commas and its cards with line breaks.</source>
        <extracomment>%1 is the name of a field of the editor (Program, Argument, NOTE).</extracomment>
        <translation>%1 cannot hold a comma or a line break: the job list file separates its fields with commas and its cards with line breaks.</translation>
    </message>
    <message>
        <source>Does the data preserve be renewed?</source>
        <translation>Does the data preserve be renewed?</translation>
    </message>
</context>
<context>
    <name>qd::TQuorinForm</name>
    <message>
        <source>Quorin V1.00</source>
        <translation>Quorin V1.00</translation>
    </message>
    <message>
        <source>Exit</source>
        <extracomment>The exit button of the toolbar (a picture), as screen readers name it.</extracomment>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Save for File</source>
        <translation>Save for File</translation>
    </message>
    <message>
        <source>Job List Open</source>
        <translation>Job List Open</translation>
    </message>
    <message>
        <source>Delete ALL</source>
        <translation>Delete ALL</translation>
    </message>
    <message>
        <source>HIde on Task Tray</source>
        <translation>HIde on Task Tray</translation>
    </message>
    <message>
        <source>More tools</source>
        <translation>More tools</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Job list</source>
        <translation>Job list</translation>
    </message>
    <message>
        <source>JOB</source>
        <translation>JOB</translation>
    </message>
    <message>
        <source>Job log</source>
        <translation>Job log</translation>
    </message>
    <message>
        <source>JOB Log</source>
        <translation>JOB Log</translation>
    </message>
    <message>
        <source>Edit Item</source>
        <translation>Edit Item</translation>
    </message>
    <message>
        <source>Item Delete</source>
        <translation>Item Delete</translation>
    </message>
    <message>
        <source>TEST Launch</source>
        <translation>TEST Launch</translation>
    </message>
    <message>
        <source>JOB Enable</source>
        <translation>JOB Enable</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>Logging</translation>
    </message>
    <message>
        <source>Day Option</source>
        <translation>Day Option</translation>
    </message>
    <message>
        <source>&amp;Run missed cards</source>
        <translation>&amp;Run missed cards</translation>
    </message>
    <message>
        <source>At start, run once each card that was due while Quorin was not running</source>
        <translation>At start, run once each card that was due while Quorin was not running</translation>
    </message>
    <message>
        <source>&amp;Notify failures</source>
        <translation>&amp;Notify failures</translation>
    </message>
    <message>
        <source>Show a desktop notice when a scheduled card cannot be started</source>
        <translation>Show a desktop notice when a scheduled card cannot be started</translation>
    </message>
    <message>
        <source>&amp;Start at login</source>
        <translation>&amp;Start at login</translation>
    </message>
    <message>
        <source>Start Quorin hidden in the notification area at login</source>
        <translation>Start Quorin hidden in the notification area at login</translation>
    </message>
    <message>
        <source>&amp;Log results</source>
        <translation>&amp;Log results</translation>
    </message>
    <message>
        <source>Add a line to the job log when a program a card started ends</source>
        <translation>Add a line to the job log when a program a card started ends</translation>
    </message>
    <message>
        <source>&amp;Keep program output</source>
        <translation>&amp;Keep program output</translation>
    </message>
    <message>
        <source>Keep what each card&apos;s program prints in a file of its own (the last 256 KiB)</source>
        <translation>Keep what each card&apos;s program prints in a file of its own (the last 256 KiB)</translation>
    </message>
    <message>
        <source>Skip a &amp;card while it is still running</source>
        <translation>Skip a &amp;card while it is still running</translation>
    </message>
    <message>
        <source>Do not start a card again while the program it started last is still running</source>
        <translation>Do not start a card again while the program it started last is still running</translation>
    </message>
    <message>
        <source>Adout Program</source>
        <translation>Adout Program</translation>
    </message>
    <message>
        <source>This Program are Automatic Launcher .</source>
        <translation>This Program are Automatic Launcher .</translation>
    </message>
    <message>
        <source>The program is triggered in the date and time.</source>
        <translation>The program is triggered in the date and time.</translation>
    </message>
    <message>
        <source>C++20 and Qt 6 on Linux.</source>
        <translation>C++20 and Qt 6 on Linux.</translation>
    </message>
    <message>
        <source>By the Quorin and Dorvane developers.</source>
        <translation>By the Quorin and Dorvane developers.</translation>
    </message>
    <message>
        <source>This program is free.</source>
        <translation>This program is free.</translation>
    </message>
    <message>
        <source>TipHelp</source>
        <translation>TipHelp</translation>
    </message>
    <message>
        <source>Welcome to Quorin. Save to JOB Card?</source>
        <translation>Welcome to Quorin. Save to JOB Card?</translation>
    </message>
    <message>
        <source>JOb Card #%1 Active!</source>
        <extracomment>An editor is open: %1 is its card&apos;s index, counted from 0.</extracomment>
        <translation>JOB Card #%1 Active!</translation>
    </message>
    <message>
        <source>Welcome to Quorin. Exit now?</source>
        <translation>Welcome to Quorin. Exit now?</translation>
    </message>
    <message>
        <source>Not Selected! or No Data %1</source>
        <translation>Not Selected! or No Data %1</translation>
    </message>
    <message>
        <source>Line %1</source>
        <translation>Line %1</translation>
    </message>
    <message>
        <source>Item Edit :Line %1</source>
        <translation>Item Edit :Line %1</translation>
    </message>
</context>
<context>
    <name>qd::TSaNumEdit</name>
    <message>
        <source>元に戻す(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>すべて選択(&amp;A)</source>
        <translation>Select &amp;All</translation>
    </message>
</context>
<context>
    <name>qd::TTaskTrayIcon</name>
    <message>
        <source>タスクトレイのアイコンを変更できません。</source>
        <translation>The icon in the notification area cannot be changed.</translation>
    </message>
</context>
<context>
    <name>qd::TTrayIcon</name>
    <message>
        <source>TipHelp</source>
        <translation>TipHelp</translation>
    </message>
</context>
</TS>
