/*
 * Builds the PowerShell script that replaces the application's files after it has exited. The text
 * has three parts in a fixed order: helper functions, variables filled from the inputs, and a body
 * that uses both. The two outer parts are constant, so the inputs enter only through the
 * assignments between them, where each text value is written as a quoted string.
 */
#include "lib/updater/update_script.h"

namespace app {
namespace {

// The 'Stop' preference turns cmdlet errors into exceptions, which the catch blocks rely on.
// Invoke-WithRetry makes up to 20 attempts half a second apart, about 9.5 seconds of waiting,
// before the last error goes through. Copy-Checked keeps the source open, shared for reading only,
// from hashing to the end of the copy, so the bytes copied are the bytes hashed. Hashing or a
// broken attempt leaves the stream position further on, hence the seek to the start in each
// attempt.
constexpr std::string_view kHelpers = R"ps($ErrorActionPreference = 'Stop'

function Write-UpdateLog([string]$message) {
  try {
    $line = '[' + (Get-Date -Format 's') + '] ' + $message + [Environment]::NewLine
    $logFile = [System.IO.Path]::Combine($env:TEMP, 'Quorvel-update.log')
    [System.IO.File]::AppendAllText($logFile, $line, (New-Object System.Text.UTF8Encoding($false)))
  } catch {
  }
}

function Invoke-WithRetry([scriptblock]$action) {
  for ($attempt = 1; $true; $attempt++) {
    try {
      & $action
      return
    } catch {
      if ($attempt -ge 20) { throw }
      Start-Sleep -Milliseconds 500
    }
  }
}

function Copy-Checked([string]$from, [string]$to, [string]$sha256) {
  $source = [System.IO.File]::Open($from, [System.IO.FileMode]::Open, [System.IO.FileAccess]::Read, [System.IO.FileShare]::Read)
  try {
    $actual = (Get-FileHash -InputStream $source -Algorithm SHA256).Hash.ToLowerInvariant()
    if ($actual -ne $sha256) { throw ('checksum mismatch: ' + $from) }
    Invoke-WithRetry {
      [void]$source.Seek(0, [System.IO.SeekOrigin]::Begin)
      $output = [System.IO.File]::Open($to, [System.IO.FileMode]::Create, [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
      try {
        $source.CopyTo($output)
      } finally {
        $output.Dispose()
      }
    }
  } finally {
    $source.Dispose()
  }
}

)ps";

// Waits up to 60 seconds for the application and then goes on even if the wait failed. Each file
// is backed up, recorded and only then overwritten, so a half-written target is already on the
// list when the catch block walks it backwards; a target that did not exist before is deleted. A
// failure to record the version is only logged and does not undo the update. The application is
// started again in either case. If a file could not be restored, the backup is kept under a
// "Quorvel-backup-" name, which the leftover clean-up does not match.
constexpr std::string_view kBody = R"ps($backup = $src + '-backup'
Write-UpdateLog ('Updating to ' + $version + ', files: ' + $files.Count)

try {
  Wait-Process -Id $appPid -Timeout 60 -ErrorAction Stop
} catch {
}

try {
  $prefix = $dst + '\'
  Get-Process -Name 'xray', 'sing-box', 'hev-socks5-tunnel' -ErrorAction SilentlyContinue |
    Where-Object { $_.Path -and $_.Path.StartsWith($prefix, [System.StringComparison]::OrdinalIgnoreCase) } |
    Stop-Process -Force -ErrorAction SilentlyContinue
} catch {
}
Start-Sleep -Milliseconds 500

$records = New-Object System.Collections.ArrayList
$restoreFailed = $false
try {
  for ($i = 0; $i -lt $files.Count; $i++) {
    $rel = $files[$i]
    $target = $dst + '\' + $rel
    $new = $src + '\' + $rel
    $saved = $backup + '\' + $rel
    [void][System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($target))
    [void][System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($saved))
    $existed = [System.IO.File]::Exists($target)
    if ($existed) {
      Invoke-WithRetry { [System.IO.File]::Copy($target, $saved, $true) }
    }
    [void]$records.Add([pscustomobject]@{ Target = $target; Saved = $saved; Existed = $existed })
    Copy-Checked $new $target $hashes[$i]
  }
  Write-UpdateLog 'Update applied'
  try {
    $uninstallKey = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\' + $installerId + '_is1'
    if (Test-Path -LiteralPath $uninstallKey) {
      Set-ItemProperty -LiteralPath $uninstallKey -Name 'DisplayVersion' -Value $version
    }
  } catch {
    Write-UpdateLog ('Version in Programs not updated: ' + $_)
  }
} catch {
  Write-UpdateLog ('Update failed, restoring: ' + $_)
  for ($i = $records.Count - 1; $i -ge 0; $i--) {
    $record = $records[$i]
    if ($record.Existed) {
      try {
        Invoke-WithRetry { [System.IO.File]::Copy($record.Saved, $record.Target, $true) }
      } catch {
        $restoreFailed = $true
        Write-UpdateLog ('Restore failed for ' + $record.Target + ': ' + $_)
      }
    } else {
      try { [System.IO.File]::Delete($record.Target) } catch { }
    }
  }
  try { [System.IO.File]::WriteAllText($marker, 'failed') } catch { }
}

try {
  $restart = New-Object System.Diagnostics.ProcessStartInfo
  $restart.FileName = $dst + '\Quorvel.exe'
  $restart.WorkingDirectory = $dst
  $restart.UseShellExecute = $true
  [void][System.Diagnostics.Process]::Start($restart)
} catch {
  Write-UpdateLog ('Restart failed: ' + $_)
}

try { [System.IO.Directory]::Delete($src, $true) } catch { }
if ($restoreFailed) {
  $keptBackup = [System.IO.Path]::GetDirectoryName($src) + '\Quorvel-backup-' + $version + '-' + (Get-Date -Format 'yyyyMMddHHmmss')
  try {
    [System.IO.Directory]::Move($backup, $keptBackup)
  } catch {
    $keptBackup = $backup
  }
  Write-UpdateLog ('Restore incomplete, backup kept at ' + $keptBackup)
} else {
  try { [System.IO.Directory]::Delete($backup, $true) } catch { }
}
)ps";

// Needs three bytes from `i` on, so a sequence cut off at the end of the text is not taken for a
// quote.
bool isQuoteLike(std::string_view text, size_t i) {
  // U+2018..U+201B in UTF-8: E2 80 98..9B.
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
         static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
         static_cast<unsigned char>(text[i + 2]) <= 0x9B;
}

}  // namespace

// Inside single quotes PowerShell expands neither "$" nor backticks, so quotes are the one thing
// to double: "it's" becomes 'it''s'.
std::string quotePowerShell(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
    } else if (isQuoteLike(text, i)) {
      const std::string_view quote = text.substr(i, 3);
      out += quote;
      out += quote;
      // Together with the loop's own step this passes all three bytes of the quote.
      i += 2;
    } else {
      out += text[i];
    }
  }
  out += "'";
  return out;
}

std::string buildUpdateScript(const UpdateScriptInputs& inputs) {
  // The "@(...)" form keeps both lists arrays even with one file or none, so Count and indexing
  // work in the body. Path and digest of a file share an index, as the body pairs $files[$i] with
  // $hashes[$i].
  std::string files = "@(";
  std::string hashes = "@(";
  for (size_t i = 0; i < inputs.files.size(); ++i) {
    if (i > 0) {
      files += ", ";
      hashes += ", ";
    }
    files += quotePowerShell(inputs.files[i].path);
    hashes += quotePowerShell(inputs.files[i].sha256);
  }
  files += ")";
  hashes += ")";

  std::string script(kHelpers);
  // The process number is the one value written without quotes; being an integer, it can hold only
  // digits and a sign.
  script += "$appPid = " + std::to_string(inputs.appPid) + "\n";
  script += "$src = " + quotePowerShell(inputs.stagingFolder) + "\n";
  script += "$dst = " + quotePowerShell(inputs.appFolder) + "\n";
  script += "$version = " + quotePowerShell(inputs.version) + "\n";
  script += "$files = " + files + "\n";
  script += "$hashes = " + hashes + "\n";
  script += "$marker = " + quotePowerShell(inputs.markerPath) + "\n";
  script += "$installerId = " + quotePowerShell(inputs.installerId) + "\n";
  // The body runs as soon as PowerShell reaches it, so it has to follow all the assignments.
  script += kBody;
  return script;
}

}  // namespace app
