-- What the installer needs and wixl cannot write: scripts/release.sh runs these statements,
-- one a line, on the package wixl built (@...@ are filled in by CMake, [...] by Windows
-- Installer).
--
-- The install folder at the end of the system PATH ("=": set at install, "-": taken out at
-- removal, "*": the system's variable, "[~];": after what is there), with the PathEntry
-- component, only when ADDTOPATH is not 0; ADDTOPATH is secure, so that the value given on
-- the msiexec command line reaches the service that installs.
CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)
INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)
UPDATE `Component` SET `Condition` = 'ADDTOPATH <> "0"' WHERE `Component` = 'PathEntry'
UPDATE `Property` SET `Value` = 'ADDTOPATH;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE `Property` = 'SecureCustomProperties'
-- The install location in Settings > Apps: set once the folder is known (CostFinalize is
-- 1000), before RegisterProduct writes the entry (wixl puts it at the end).
UPDATE `InstallExecuteSequence` SET `Sequence` = 1001 WHERE `Action` = 'SetInstallLocation'
-- A build of the same numbered version replaces the installed one (a snapshot and its
-- release, a rebuild): the upper bound of the upgrade search is inclusive (512 added to
-- wixl's 1, migrate the feature states; the attributes are part of the row's key).
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{@WAYFOLD_MSI_UPGRADE_CODE@}', '@PROJECT_VERSION@', 513, 'WIX_UPGRADE_DETECTED')
-- The programs' versions, so that Windows Installer compares versions, not file times, when
-- it replaces them; versioned files carry no hash.
UPDATE `File` SET `Version` = '@WAYFOLD_FILE_VERSION@' WHERE `File` = 'wayfold.exe'
UPDATE `File` SET `Version` = '@WAYFOLD_FILE_VERSION@' WHERE `File` = 'wayfold_convert.exe'
DELETE FROM `MsiFileHash` WHERE `File_` = 'wayfold.exe'
DELETE FROM `MsiFileHash` WHERE `File_` = 'wayfold_convert.exe'
