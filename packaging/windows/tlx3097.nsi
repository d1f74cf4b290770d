; The Windows installer: the window with its Start-menu entries and an uninstaller; the command
; line and the monitor's service on request (the component page, or /CLI and /MONITOR with /S).
; VERSION, STAGE (the zip's folder) and OUTFILE come from ./package-windows.
; 64-bit, as the programs: a 32-bit installer would need 32-bit Windows support (wine32) to run.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

Name "TLX3097 Sensor Tool"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\TLX3097"
InstallDirRegKey HKLM "Software\TLX3097" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TLX3097"
; The monitor's service, as tlx3097-monitor.exe --install-service registers it.
!define SERVICE "tlx3097-monitor"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\${SERVICE}"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

; A running service holds its program and the DLLs: an upgrade stops it before any file is
; replaced, and the last section starts it again.
Section "-Stop the monitor's service"
  ClearErrors
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${IfNot} ${Errors}
    nsExec::ExecToLog '"$SYSDIR\net.exe" stop ${SERVICE}'
    Pop $0
  ${EndIf}
SectionEnd

Section "TLX3097 window" SecWindow
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097.exe"
  File "${STAGE}\*.dll"
  SetOutPath "$INSTDIR\platforms"
  File "${STAGE}\platforms\*.dll"
  SetOutPath "$INSTDIR\styles"
  File /nonfatal "${STAGE}\styles\*.dll"
  SetOutPath "$INSTDIR\tls"
  File /nonfatal "${STAGE}\tls\*.dll"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\TLX3097"
  CreateShortcut "$SMPROGRAMS\TLX3097\TLX3097.lnk" "$INSTDIR\tlx3097.exe"
  CreateShortcut "$SMPROGRAMS\TLX3097\Uninstall TLX3097.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\TLX3097" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "TLX3097 Sensor Tool"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tlx3097.exe"
SectionEnd

Section /o "tlx3097-cli (command line)" SecCli
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097-cli.exe"
SectionEnd

; The example configuration beside the program; the service's own in %ProgramData%\tlx3097 (with
; its history and log), the example copied there only when none is there: an edited one stays.
; --install-service then gives that folder its own rights, which the copy inherits.
Section /o "TLX3097 Monitor service" SecMonitor
  SetOutPath "$INSTDIR"
  File "${STAGE}\tlx3097-monitor.exe"
  File "${STAGE}\ca-certificates.crt"
  File "${STAGE}\monitor.yaml"
  File "${STAGE}\web-config.yml"
  ${IfNot} ${FileExists} "$APPDATA\tlx3097\monitor.yaml"
    SetOutPath "$APPDATA\tlx3097"
    File "${STAGE}\monitor.yaml"
  ${EndIf}
  nsExec::ExecToLog '"$INSTDIR\tlx3097-monitor.exe" --install-service'
  Pop $0
SectionEnd

; The service registered, now or before: it starts (again).
Section "-Start the monitor's service"
  ClearErrors
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${IfNot} ${Errors}
    nsExec::ExecToLog '"$SYSDIR\net.exe" start ${SERVICE}'
    Pop $0
  ${EndIf}
SectionEnd

; Installed for every user of the PC, as the folder in Program Files is.
Function .onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLI" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecCli} ${SF_SELECTED}
  ${EndIf}
  ; An upgrade of a PC whose service is registered keeps the monitor.
  ClearErrors
  ReadRegStr $1 HKLM "${SERVICE_KEY}" "ImagePath"
  ${IfNot} ${Errors}
    SectionSetFlags ${SecMonitor} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/MONITOR" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecMonitor} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Only what was installed: a comm.set saved beside the program stays, and so does its folder;
; the service goes, its configuration, history and log in %ProgramData%\tlx3097 stay.
Section "Uninstall"
  ${If} ${FileExists} "$INSTDIR\tlx3097-monitor.exe"
    nsExec::ExecToLog '"$INSTDIR\tlx3097-monitor.exe" --uninstall-service'
    Pop $0
  ${EndIf}
  Delete "$INSTDIR\tlx3097.exe"
  Delete "$INSTDIR\tlx3097-cli.exe"
  Delete "$INSTDIR\tlx3097-monitor.exe"
  Delete "$INSTDIR\ca-certificates.crt"
  Delete "$INSTDIR\monitor.yaml"
  Delete "$INSTDIR\web-config.yml"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\platforms\*.dll"
  Delete "$INSTDIR\styles\*.dll"
  Delete "$INSTDIR\tls\*.dll"
  RMDir "$INSTDIR\platforms"
  RMDir "$INSTDIR\styles"
  RMDir "$INSTDIR\tls"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\TLX3097\TLX3097.lnk"
  Delete "$SMPROGRAMS\TLX3097\Uninstall TLX3097.lnk"
  RMDir "$SMPROGRAMS\TLX3097"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\TLX3097"
SectionEnd
