<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Archiver</name>
    <message>
        <source>書庫の形式を特定できませんでした。</source>
        <translation>書庫の形式を特定できませんでした。</translation>
    </message>
    <message>
        <source>書庫の形式を判別できません。</source>
        <translation>書庫の形式を判別できません。</translation>
    </message>
    <message>
        <source>%1 書庫からの%2自己解凍書庫の作成には &apos;%3&apos; ファイルが必要です。</source>
        <translation>%1 書庫からの%2自己解凍書庫の作成には &apos;%3&apos; ファイルが必要です。</translation>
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
        <translation>この形式では書庫ファイルの作成をサポートしておりません。</translation>
    </message>
    <message>
        <source>この形式の書庫ではファイルの削除をサポートしておりません。</source>
        <translation>この形式の書庫ではファイルの削除をサポートしておりません。</translation>
    </message>
    <message>
        <source>この形式の書庫では書庫の更新をサポートしておりません。</source>
        <translation>この形式の書庫では書庫の更新をサポートしておりません。</translation>
    </message>
    <message>
        <source>この形式では自己解凍書庫の作成をサポートしておりません。</source>
        <translation>この形式では自己解凍書庫の作成をサポートしておりません。</translation>
    </message>
    <message>
        <source>この形式ではメモリへの展開をサポートしておりません。</source>
        <translation>この形式ではメモリへの展開をサポートしておりません。</translation>
    </message>
    <message>
        <source>この形式では書庫チェック機能をサポートしておりません。</source>
        <translation>この形式では書庫チェック機能をサポートしておりません。</translation>
    </message>
    <message>
        <source>entry not bound: %1</source>
        <translation>エントリがバインドされていません: %1</translation>
    </message>
    <message>
        <source>%1 を扱うには %2 が 必要です。</source>
        <translation>%1 を扱うには %2 が 必要です。</translation>
    </message>
    <message>
        <source>%1 に %2 のエントリが見つかりません。</source>
        <translation>%1 に %2 のエントリが見つかりません。</translation>
    </message>
    <message>
        <source>Cannot assign a %1 to a %2</source>
        <translation>%1 を %2 に代入できません</translation>
    </message>
    <message>
        <source>ARJ 形式書庫</source>
        <translation>ARJ 形式書庫</translation>
    </message>
    <message>
        <source>BGA 形式書庫</source>
        <translation>BGA 形式書庫</translation>
    </message>
    <message>
        <source>CAB 形式書庫</source>
        <translation>CAB 形式書庫</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; は有効な整数値ではありません</translation>
    </message>
    <message>
        <source>Range check error</source>
        <translation>範囲チェックエラー</translation>
    </message>
    <message>
        <source>Cannot enter the folder &quot;%1&quot;. %2</source>
        <translation>フォルダ &quot;%1&quot; に移動できません。%2</translation>
    </message>
    <message>
        <source>LHA 形式書庫</source>
        <translation>LHA 形式書庫</translation>
    </message>
    <message>
        <source>Integer overflow</source>
        <translation>整数オーバーフロー</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;</source>
        <translation>ファイル &quot;%1&quot; を開けません</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;</source>
        <translation>ファイル &quot;%1&quot; を作成できません</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;</source>
        <translation>ファイル &quot;%1&quot; に書き込めません</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;: it is the file to be copied into it</source>
        <translation>ファイル &quot;%1&quot; を作成できません: 格納するファイルそのものです</translation>
    </message>
    <message>
        <source>スイッチと読まれる書庫名はコマンドラインに渡せません: %1</source>
        <translation>スイッチと読まれる書庫名はコマンドラインに渡せません: %1</translation>
    </message>
    <message>
        <source>RAR 形式書庫</source>
        <translation>RAR 形式書庫</translation>
    </message>
    <message>
        <source>7z 形式書庫</source>
        <translation>7z 形式書庫</translation>
    </message>
    <message>
        <source>16bit SFX を作成することはできません。</source>
        <translation>16bit SFX を作成することはできません。</translation>
    </message>
    <message>
        <source>tar/tgz/taz/bz2 形式書庫</source>
        <translation>tar/tgz/taz/bz2 形式書庫</translation>
    </message>
    <message>
        <source>BZ2 形式書庫は自己解凍形式にできません。</source>
        <translation>BZ2 形式書庫は自己解凍形式にできません。</translation>
    </message>
    <message>
        <source>YZ1 形式書庫</source>
        <translation>YZ1 形式書庫</translation>
    </message>
    <message>
        <source>yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。</source>
        <translation>yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。</translation>
    </message>
    <message>
        <source>yz1 書庫からのWin32自己解凍書庫の作成には yzw32cui.sfx か yzdec.exe が必要です。</source>
        <translation>yz1 書庫からのWin32自己解凍書庫の作成には yzw32cui.sfx か yzdec.exe が必要です。</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;</source>
        <translation>ファイル &quot;%1&quot; を読み込めません</translation>
    </message>
    <message>
        <source>The archive &quot;%1&quot; is too large for a self-extracting archive</source>
        <translation>書庫 &quot;%1&quot; は大きすぎるため、自己解凍書庫にできません</translation>
    </message>
    <message>
        <source>%1 のエントリが DLL に見つかりませんでした。</source>
        <translation>%1 のエントリが DLL に見つかりませんでした。</translation>
    </message>
    <message>
        <source>ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。</source>
        <translation>ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。</translation>
    </message>
    <message>
        <source>ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。</source>
        <translation>ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。</translation>
    </message>
    <message>
        <source>前後に空白のある名前はコマンドラインに渡せません: %1</source>
        <translation>前後に空白のある名前はコマンドラインに渡せません: %1</translation>
    </message>
    <message>
        <source>二重引用符を含む名前はコマンドラインに渡せません: %1</source>
        <translation>二重引用符を含む名前はコマンドラインに渡せません: %1</translation>
    </message>
    <message>
        <source>改行を含む名前はレスポンスファイルに書けません: %1</source>
        <translation>改行を含む名前はレスポンスファイルに書けません: %1</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>ファイル &quot;%1&quot; を作成できません。%2</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%1&quot;. %2</source>
        <translation>ファイル &quot;%1&quot; に書き込めません。%2</translation>
    </message>
    <message>
        <source>%1 are not supported on this system: no archiver library for them exists on Linux</source>
        <translation>%1 はこのシステムではサポートされていません: Linux 用の書庫操作ライブラリが存在しません</translation>
    </message>
    <message>
        <source>Cannot handle &quot;%2&quot;: %1 are not supported on this system, as no archiver library for them exists on Linux</source>
        <translation>&quot;%2&quot; を扱えません: %1 はこのシステムではサポートされていません。Linux 用の書庫操作ライブラリが存在しないためです</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Cannot remove %1: %2</source>
        <translation>%1 を削除できません: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: the program path holds a line break</source>
        <translation>%1 に書き込めません: プログラムのパスに改行が含まれています</translation>
    </message>
    <message>
        <source>Cannot create the folder %1: %2</source>
        <translation>フォルダ %1 を作成できません: %2</translation>
    </message>
</context>
<context>
    <name>CardRuns</name>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 分 %2 秒</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 時間 %2 分</translation>
    </message>
    <message>
        <source>exit %1</source>
        <translation>終了コード %1</translation>
    </message>
    <message>
        <source>killed by %1</source>
        <translation>%1 で強制終了</translation>
    </message>
    <message>
        <source>running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>status unknown</source>
        <translation>状態不明</translation>
    </message>
    <message>
        <source>▶ running since %1</source>
        <translation>▶ %1 から実行中</translation>
    </message>
    <message>
        <source>✔ ok %1, %2</source>
        <translation>✔ 正常終了 %1、%2</translation>
    </message>
    <message>
        <source>✘ exit %1 %2</source>
        <translation>✘ 終了コード %1 %2</translation>
    </message>
    <message>
        <source>✘ %1 %2</source>
        <extracomment>A program ended by a signal: the signal&apos;s name (SIGKILL) and the time it ended.</extracomment>
        <translation>✘ %1 %2</translation>
    </message>
    <message>
        <source>? ended while Quorin was not running</source>
        <translation>? Quorin の停止中に終了</translation>
    </message>
    <message>
        <source>▶ since %1</source>
        <translation>▶ %1 から</translation>
    </message>
    <message>
        <source>✔ %1</source>
        <translation>✔ %1</translation>
    </message>
    <message>
        <source>%1  running</source>
        <translation>%1  実行中</translation>
    </message>
    <message>
        <source>%1  ended while Quorin was not running</source>
        <translation>%1  Quorin の停止中に終了</translation>
    </message>
    <message>
        <source>%1  ok after %2</source>
        <translation>%1  正常終了 (%2 後)</translation>
    </message>
    <message>
        <source>%1  %2 after %3</source>
        <extracomment>The run&apos;s start, how it ended (exit 3, killed by SIGTERM) and how long it ran.</extracomment>
        <translation>%1  %2 (%3 後)</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>不明なオプション &apos;%1&apos;</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; takes no value</source>
        <translation>オプション &apos;--%1&apos; は値を取りません</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; given twice</source>
        <translation>オプション &apos;--%1&apos; が 2 回指定されています</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; needs a value</source>
        <translation>オプション &apos;--%1&apos; には値が必要です</translation>
    </message>
</context>
<context>
    <name>DateTime</name>
    <message>
        <source>Invalid argument to date encode</source>
        <translation>日付のエンコードに無効な引数が渡されました</translation>
    </message>
    <message>
        <source>Invalid argument to time encode</source>
        <translation>時刻のエンコードに無効な引数が渡されました</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid time</source>
        <translation>&apos;%1&apos; は有効な時刻ではありません</translation>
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
        <translation>使い方: dorvane [--job NAME] [exec] [exit]
       dorvane --help | --version

保存されたジョブに従って、1 つのファイルをコピー、圧縮、または削除します。

  exec         保存されたジョブを確認なしですぐに実行する
  exit         起動処理が終わったら終了する (exec と併用すると無人で実行)
  --job NAME   dorvane.ini の代わりにジョブファイル NAME.ini を使う
  --help       このヘルプを表示して終了する
  --version    バージョンを表示して終了する

exec と exit は大文字・小文字を区別せず、順に読み取ります。その他の語は無視します。
詳しくは dorvane(1) を参照してください。
</translation>
    </message>
    <message>
        <source>dorvane: job name &apos;%1&apos; refused: %2</source>
        <translation>dorvane: ジョブ名 &apos;%1&apos; は使用できません: %2</translation>
    </message>
    <message>
        <source>dorvane: no job named &apos;%1&apos; (no file %2)</source>
        <translation>dorvane: ジョブ &apos;%1&apos; がありません (ファイル %2 がありません)</translation>
    </message>
    <message>
        <source>dorvane: no display to show the dialog on</source>
        <translation>dorvane: ダイアログを表示するディスプレイがありません</translation>
    </message>
</context>
<context>
    <name>DueTimes</name>
    <message>
        <source>the card is not active</source>
        <translation>カードが有効になっていません</translation>
    </message>
    <message>
        <source>the start time &quot;%1&quot; is not a time of day hh:mm:ss</source>
        <translation>開始時刻 &quot;%1&quot; は hh:mm:ss 形式の時刻ではありません</translation>
    </message>
    <message>
        <source>no weekday, day number, first day or last day is chosen</source>
        <translation>曜日、日付、初日、末日のいずれも選択されていません</translation>
    </message>
    <message>
        <source>day number %1 is no day of any month</source>
        <translation>%1 日はどの月にも存在しません</translation>
    </message>
</context>
<context>
    <name>FmtEdit</name>
    <message>
        <source>Range check error</source>
        <translation>範囲チェックエラー</translation>
    </message>
    <message>
        <source>Integer overflow</source>
        <translation>整数オーバーフロー</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; は有効な日付ではありません</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Unable to write to %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>Unable to write to %1: the section name contains a line break or a reserved character</source>
        <translation>%1 に書き込めません: セクション名に改行または予約文字が含まれています</translation>
    </message>
    <message>
        <source>Unable to write to %1: the key contains a line break or a reserved character</source>
        <translation>%1 に書き込めません: キーに改行または予約文字が含まれています</translation>
    </message>
    <message>
        <source>Unable to write to %1: the value contains a line break or a reserved character</source>
        <translation>%1 に書き込めません: 値に改行または予約文字が含まれています</translation>
    </message>
    <message>
        <source>Unable to write to %1: empty or invalid name</source>
        <translation>%1 に書き込めません: 名前が空か無効です</translation>
    </message>
</context>
<context>
    <name>IntConv</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; は有効な整数値ではありません</translation>
    </message>
</context>
<context>
    <name>Job</name>
    <message>
        <source>the archiver failed with code %1</source>
        <translation>アーカイバがコード %1 で失敗しました</translation>
    </message>
    <message>
        <source>the archiver failed with code %1: %2</source>
        <translation>アーカイバがコード %1 で失敗しました: %2</translation>
    </message>
    <message>
        <source>the new archive does not pass its check</source>
        <translation>新しい書庫が検査に合格しませんでした</translation>
    </message>
    <message>
        <source>File Copy %1 to %2</source>
        <translation>File Copy %1 to %2</translation>
    </message>
    <message>
        <source>File Compres %1 to %2</source>
        <translation>File Compres %1 to %2</translation>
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
        <translation>出力先が指定されていません</translation>
    </message>
    <message>
        <source>cannot open the source &quot;%1&quot;: %2</source>
        <translation>元ファイル &quot;%1&quot; を開けません: %2</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; is not a file</source>
        <translation>元ファイル &quot;%1&quot; は通常のファイルではありません</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; names no file</source>
        <translation>出力先 &quot;%1&quot; にファイル名が指定されていません</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; is not a file</source>
        <translation>出力先 &quot;%1&quot; は通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot write in the folder &quot;%1&quot;: %2</source>
        <translation>フォルダ &quot;%1&quot; に書き込めません: %2</translation>
    </message>
    <message>
        <source>cannot copy &quot;%1&quot; to &quot;%2&quot;: %3</source>
        <translation>&quot;%1&quot; を &quot;%2&quot; にコピーできません: %3</translation>
    </message>
    <message>
        <source>cannot set the permissions of the copy: %1</source>
        <translation>コピーのアクセス権を設定できません: %1</translation>
    </message>
    <message>
        <source>cannot set the time of the copy: %1</source>
        <translation>コピーの日時を設定できません: %1</translation>
    </message>
    <message>
        <source>cannot flush the copy to disk: %1</source>
        <translation>コピーをディスクに書き出せません: %1</translation>
    </message>
    <message>
        <source>cannot write the copy: %1</source>
        <translation>コピーを書き込めません: %1</translation>
    </message>
    <message>
        <source>cannot replace &quot;%1&quot;: %2</source>
        <translation>&quot;%1&quot; を置き換えられません: %2</translation>
    </message>
    <message>
        <source>the copy is in place but its folder cannot be flushed to disk: %1</source>
        <translation>コピーは配置されましたが、そのフォルダをディスクに書き出せません: %1</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; is not a file and is not replaced</source>
        <translation>出力先 &quot;%1&quot; は通常のファイルではないため、置き換えません</translation>
    </message>
    <message>
        <source>nothing was packed, no archive was made</source>
        <translation>何も格納されなかったため、書庫は作成されませんでした</translation>
    </message>
    <message>
        <source>cannot set the permissions of the new archive: %1</source>
        <translation>新しい書庫のアクセス権を設定できません: %1</translation>
    </message>
    <message>
        <source>cannot flush the new archive to disk: %1</source>
        <translation>新しい書庫をディスクに書き出せません: %1</translation>
    </message>
    <message>
        <source>the new file cannot be flushed to disk; the source &quot;%1&quot; is kept</source>
        <translation>新しいファイルをディスクに書き出せないため、元ファイル &quot;%1&quot; は残します</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; is read-only and is kept</source>
        <translation>元ファイル &quot;%1&quot; は読み取り専用のため、残します</translation>
    </message>
    <message>
        <source>the source &quot;%1&quot; does not exist</source>
        <translation>元ファイル &quot;%1&quot; が存在しません</translation>
    </message>
    <message>
        <source>the destination &quot;%1&quot; exists and &quot;Over Write Enable&quot; is not ticked</source>
        <translation>出力先 &quot;%1&quot; は既に存在し、&quot;Over Write Enable&quot; がチェックされていません</translation>
    </message>
    <message>
        <source>the destination is the source itself</source>
        <translation>出力先が元ファイルと同じです</translation>
    </message>
    <message>
        <source>no archiver is available</source>
        <translation>使用できるアーカイバがありません</translation>
    </message>
    <message>
        <source>cannot delete &quot;%1&quot;: %2</source>
        <translation>&quot;%1&quot; を削除できません: %2</translation>
    </message>
    <message>
        <source>the job name is empty</source>
        <translation>ジョブ名が空です</translation>
    </message>
    <message>
        <source>the job name is longer than 200 bytes</source>
        <translation>ジョブ名が 200 バイトを超えています</translation>
    </message>
    <message>
        <source>a job name may not begin with &apos;.&apos;</source>
        <translation>ジョブ名を &apos;.&apos; で始めることはできません</translation>
    </message>
    <message>
        <source>a job name may not contain &apos;/&apos;</source>
        <translation>ジョブ名に &apos;/&apos; は使用できません</translation>
    </message>
    <message>
        <source>a job name may not contain control characters</source>
        <translation>ジョブ名に制御文字は使用できません</translation>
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
        <translation>%1 の名前を変更できません: %2</translation>
    </message>
    <message>
        <source>Cannot delete %1: %2</source>
        <translation>%1 を削除できません: %2</translation>
    </message>
    <message>
        <source>Cannot open log file %1: %2</source>
        <translation>ログファイル %1 を開けません: %2</translation>
    </message>
    <message>
        <source>Cannot write log file %1: %2</source>
        <translation>ログファイル %1 に書き込めません: %2</translation>
    </message>
</context>
<context>
    <name>LinesFile</name>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>ファイル &quot;%1&quot; を作成できません。%2</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>ファイル &quot;%1&quot; を開けません。%2</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;. %2</source>
        <translation>ファイル &quot;%1&quot; を読み込めません。%2</translation>
    </message>
</context>
<context>
    <name>NextRuns</name>
    <message>
        <source>Never due: %1</source>
        <extracomment>Why a card is never launched (the card is not active, ...).</extracomment>
        <translation>実行予定なし: %1</translation>
    </message>
    <message>
        <source>Next: %1</source>
        <extracomment>The next due dates and times of a card, separated by commas or lines.</extracomment>
        <translation>次回: %1</translation>
    </message>
    <message>
        <source>never</source>
        <extracomment>Beside a job list line: the card is never due.</extracomment>
        <translation>なし</translation>
    </message>
    <message>
        <source>Last runs:</source>
        <translation>最近の実行:</translation>
    </message>
    <message>
        <source>the line is not ticked</source>
        <translation>この行はチェックされていません</translation>
    </message>
    <message>
        <source>off</source>
        <extracomment>Beside a job list line whose tick is off: the schedule passes the card.</extracomment>
        <translation>オフ</translation>
    </message>
</context>
<context>
    <name>Paths</name>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>フォルダ %1 を作成できません: %2</translation>
    </message>
    <message>
        <source>cannot write into the folder %1: %2</source>
        <translation>フォルダ %1 に書き込めません: %2</translation>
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
        <translation>使い方: quorin [--hidden]
       quorin --headless
       quorin --export-systemd FOLDER
       quorin --help | --version

ジョブカードのプログラムを、各カードに指定された日と時刻に起動します。

  --hidden     ウィンドウを通知領域に隠した状態で起動する
               (通知領域がない環境では最小化)。ログイン時の起動と同じ
  --headless   ウィンドウもトレイも使わずにスケジュールを実行する (ディスプレイ不要)。
               メッセージは標準エラー出力とログに出力し、SIGTERM で終了する
  --export-systemd FOLDER
               実行予定がありうる各カードの systemd タイマーとサービスを書き出す
  --help       このヘルプを表示して終了する
  --version    バージョンを表示して終了する

詳しくは quorin(1) を参照してください。
</translation>
    </message>
    <message>
        <source>Settings, job list and log changes cannot be saved there.</source>
        <translation>設定、ジョブ一覧、ログの変更をそこに保存できません。</translation>
    </message>
    <message>
        <source>cannot read the job list %1: %2</source>
        <translation>ジョブ一覧 %1 を読み込めません: %2</translation>
    </message>
    <message>
        <source>no units for %1</source>
        <translation>%1 のユニットはありません</translation>
    </message>
    <message>
        <source>cannot write the units: %1</source>
        <translation>ユニットを書き込めません: %1</translation>
    </message>
    <message>
        <source>another copy is running already</source>
        <translation>既に別のインスタンスが実行中です</translation>
    </message>
</context>
<context>
    <name>QuorinModel</name>
    <message>
        <source>The card &quot;%1&quot; ended: %2 after %3.</source>
        <extracomment>A desktop notice: the card&apos;s note, how its program ended (exit 3, killed by SIGTERM) and how long it ran; the second form ends with the program&apos;s last lines.</extracomment>
        <translation>カード &quot;%1&quot; が %3 後に終了しました: %2。</translation>
    </message>
    <message>
        <source>The card &quot;%1&quot; ended: %2 after %3.
%4</source>
        <translation>カード &quot;%1&quot; が %3 後に終了しました: %2。
%4</translation>
    </message>
    <message>
        <source>Quorin: %1 failed</source>
        <translation>Quorin: %1 が失敗しました</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>%1 行目</translation>
    </message>
    <message>
        <source>The card &quot;%1&quot; could not be started: %2</source>
        <translation>カード &quot;%1&quot; を起動できませんでした: %2</translation>
    </message>
    <message>
        <source>The job list has %1 lines; only the first 100 were loaded and the rest was ignored.</source>
        <translation>ジョブ一覧は %1 行あります。最初の 100 行だけを読み込み、残りは無視しました。</translation>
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
        <translation>&apos;%1&apos; のデータを取得できませんでした</translation>
    </message>
</context>
<context>
    <name>SystemdExport</name>
    <message>
        <source>line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message>
        <source>line %1 (%2): %3</source>
        <translation>%1 行目 (%2): %3</translation>
    </message>
    <message>
        <source>no program to start in &quot;%1&quot;</source>
        <translation>&quot;%1&quot; に起動するプログラムがありません</translation>
    </message>
    <message>
        <source>the command line holds a NUL character, which no program can receive</source>
        <translation>コマンドラインに NUL 文字が含まれています (NUL 文字はどのプログラムにも渡せません)</translation>
    </message>
    <message>
        <source>no folder given</source>
        <translation>フォルダが指定されていません</translation>
    </message>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>フォルダ %1 を作成できません: %2</translation>
    </message>
    <message>
        <source>never due, %1</source>
        <translation>実行予定なし、%1</translation>
    </message>
</context>
<context>
    <name>qd::Application</name>
    <message>
        <source>Unknown exception</source>
        <translation>不明な例外</translation>
    </message>
</context>
<context>
    <name>qd::HeadlessQuorin</name>
    <message>
        <source>running the schedule without a window (%1 job list lines)</source>
        <translation>ウィンドウなしでスケジュールを実行しています (ジョブ一覧 %1 行)</translation>
    </message>
    <message>
        <source>ended</source>
        <translation>終了しました</translation>
    </message>
</context>
<context>
    <name>qd::SingleInstanceGuard</name>
    <message>
        <source>cannot use folder %1: %2</source>
        <translation>フォルダ %1 を使用できません: %2</translation>
    </message>
    <message>
        <source>refusing %1: not a folder</source>
        <translation>%1 は使用しません: フォルダではありません</translation>
    </message>
    <message>
        <source>refusing %1: owned by another user</source>
        <translation>%1 は使用しません: 別のユーザーが所有しています</translation>
    </message>
    <message>
        <source>refusing %1: open to group or others</source>
        <translation>%1 は使用しません: グループまたは他のユーザーがアクセスできます</translation>
    </message>
    <message>
        <source>no private folder for the guard; running without it</source>
        <translation>多重起動防止用の専用フォルダがないため、多重起動防止なしで実行します</translation>
    </message>
    <message>
        <source>cannot open %1: %2; running without the guard</source>
        <translation>%1 を開けません: %2。多重起動防止なしで実行します</translation>
    </message>
    <message>
        <source>cannot lock %1: %2; running without the guard</source>
        <translation>%1 をロックできません: %2。多重起動防止なしで実行します</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>%1 で待ち受けできません: %2</translation>
    </message>
</context>
<context>
    <name>qd::TCustomToolTipStyle</name>
    <message>
        <source>Cannot assign a %1 to a %2</source>
        <translation>%1 を %2 に代入できません</translation>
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
        <translation>元ファイルを選択</translation>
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
        <translation>出力先ファイルを選択</translation>
    </message>
    <message>
        <source>Over Write Enable</source>
        <translation>Over Write Enable</translation>
    </message>
    <message>
        <source>&amp;Notify failures</source>
        <translation>失敗を通知(&amp;N)</translation>
    </message>
    <message>
        <source>Show a desktop notice when an unattended job fails</source>
        <translation>無人実行のジョブが失敗したときにデスクトップ通知を表示します</translation>
    </message>
    <message>
        <source>Welcome to JOB CARD Dialog. Exit now?</source>
        <translation>Welcome to JOB CARD Dialog. Exit now?</translation>
    </message>
    <message>
        <source>no function</source>
        <translation>機能なし</translation>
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
        <translation>日付</translation>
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
        <translation>プログラムを選択</translation>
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
        <translation>引数を渡す</translation>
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
        <translation>出力(&amp;O)</translation>
    </message>
    <message>
        <source>Open the file that keeps what this card&apos;s program printed</source>
        <translation>このカードのプログラムの出力を保存したファイルを開きます</translation>
    </message>
    <message>
        <source>Not run yet</source>
        <translation>未実行</translation>
    </message>
    <message>
        <source>Last run: %1</source>
        <extracomment>The editor&apos;s line of the card&apos;s last result (✔ ok 02:00:12, 12 s).</extracomment>
        <translation>前回の実行: %1</translation>
    </message>
    <message>
        <source>%1 cannot hold a comma or a line break: the job list file separates its fields with commas and its cards with line breaks.</source>
        <extracomment>%1 is the name of a field of the editor (Program, Argument, NOTE).</extracomment>
        <translation>%1 にはカンマや改行を含められません。ジョブ一覧ファイルでは、項目をカンマで、カードを改行で区切るためです。</translation>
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
        <translation>その他のツール</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>ページ</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Job list</source>
        <translation>ジョブ一覧</translation>
    </message>
    <message>
        <source>JOB</source>
        <translation>JOB</translation>
    </message>
    <message>
        <source>Job log</source>
        <translation>ジョブログ</translation>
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
        <translation>逃したカードを起動時に実行(&amp;R)</translation>
    </message>
    <message>
        <source>At start, run once each card that was due while Quorin was not running</source>
        <translation>起動時に、Quorin の停止中に実行予定だったカードをそれぞれ 1 回実行します</translation>
    </message>
    <message>
        <source>&amp;Notify failures</source>
        <translation>失敗を通知(&amp;N)</translation>
    </message>
    <message>
        <source>Show a desktop notice when a scheduled card cannot be started</source>
        <translation>予定されたカードを起動できなかったときにデスクトップ通知を表示します</translation>
    </message>
    <message>
        <source>&amp;Start at login</source>
        <translation>ログイン時に起動(&amp;S)</translation>
    </message>
    <message>
        <source>Start Quorin hidden in the notification area at login</source>
        <translation>ログイン時に Quorin を通知領域に隠した状態で起動します</translation>
    </message>
    <message>
        <source>&amp;Log results</source>
        <translation>結果をログに記録(&amp;L)</translation>
    </message>
    <message>
        <source>Add a line to the job log when a program a card started ends</source>
        <translation>カードが起動したプログラムが終了したら、ジョブログに 1 行追加します</translation>
    </message>
    <message>
        <source>&amp;Keep program output</source>
        <translation>プログラムの出力を保存(&amp;K)</translation>
    </message>
    <message>
        <source>Keep what each card&apos;s program prints in a file of its own (the last 256 KiB)</source>
        <translation>各カードのプログラムの出力を、カードごとのファイルに保存します (最新の 256 KiB)</translation>
    </message>
    <message>
        <source>Skip a &amp;card while it is still running</source>
        <translation>実行中のカードは起動しない(&amp;C)</translation>
    </message>
    <message>
        <source>Do not start a card again while the program it started last is still running</source>
        <translation>カードが前回起動したプログラムがまだ実行中の間は、そのカードを再び起動しません</translation>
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
        <translation>Linux 上の C++20 と Qt 6 で作成。</translation>
    </message>
    <message>
        <source>By the Quorin and Dorvane developers.</source>
        <translation>Quorin・Dorvane 開発者一同</translation>
    </message>
    <message>
        <source>This program is free.</source>
        <translation>このプログラムはフリーです。</translation>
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
        <translation>JOb Card #%1 Active!</translation>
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
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>削除(&amp;D)</translation>
    </message>
    <message>
        <source>すべて選択(&amp;A)</source>
        <translation>すべて選択(&amp;A)</translation>
    </message>
</context>
<context>
    <name>qd::TTaskTrayIcon</name>
    <message>
        <source>タスクトレイのアイコンを変更できません。</source>
        <translation>タスクトレイのアイコンを変更できません。</translation>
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
