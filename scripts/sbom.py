#!/usr/bin/env python3
"""Writes the SBOM of a release (SPDX 2.3, JSON) to standard output, from what the build linked.

scripts/release.sh runs it with the link maps of the statically linked programs
(cmake/Reproducible.cmake) and the built files. For each Windows program and each static
wayfold-convert of the Linux archives, the archives and objects from outside the build that
its link map shows the linker took, each traced to the Debian package that installed it
(dpkg -S) and to the part of THIRD-PARTY-NOTICES.txt that covers it; for wayfold-convert in
each .deb, the packages it links dynamically (its Depends, which dpkg-shlibdeps derived from
the libraries it links). A linked file that no part covers stops it: a new library needs its
notice first. The same inputs give the same bytes (the time is SOURCE_DATE_EPOCH's).
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
import time

# The parts of THIRD-PARTY-NOTICES.txt: name, SPDX license expression, and the linked files
# (archive or object names) that belong to each, for the Windows programs and for the static
# Linux ones.
LIBGCC = ("libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1",
          re.compile(r"^(libgcc\.a|libgcc_eh\.a|crtbegin[ST]?\.o|crtend[S]?\.o|crtfastmath\.o)$"))
LIBSTDCXX = ("libstdc++", "GPL-3.0-or-later WITH GCC-exception-3.1", re.compile(r"^libstdc\+\+\.a$"))
ZLIB = ("zlib", "Zlib", re.compile(r"^libz\.a$"))
WINDOWS_PARTS = [
    ("MinGW-w64 runtime", "ZPL-2.1 AND BSD-3-Clause AND LicenseRef-gdtoa",
     re.compile(r"^(crt2\.o|dllcrt2\.o|libmingw32\.a|libmingwex\.a|libmoldname\.a|libmsvcrt.*\.a|libucrt.*\.a"
                r"|lib(kernel32|user32|gdi32|comctl32|comdlg32|shell32|ole32|oleaut32|uuid|advapi32|shlwapi|uxtheme"
                r"|version|imm32|winmm|ws2_32|api-ms-win-.*)\.a)$")),
    ("winpthreads", "MIT AND BSD-3-Clause", re.compile(r"^lib(win)?pthread\.a$")),
    LIBGCC, LIBSTDCXX, ZLIB,
]
LINUX_PARTS = [
    ("glibc", "LGPL-2.1-or-later AND LicenseRef-glibc-notices",
     re.compile(r"^(lib(c|m|mvec|pthread|dl|rt|c_nonshared)\.a|[rSM]?crt1\.o|crt[in]\.o)$")),
    LIBGCC, LIBSTDCXX, ZLIB,
]
EXTRACTED_LICENSES = [
    ("LicenseRef-gdtoa", "gdtoa",
     "The gdtoa part of the MinGW-w64 runtime (number formatting): the permissive licenses of "
     "Lucent Technologies and David M. Gay, whose texts are in THIRD-PARTY-NOTICES.txt."),
    ("LicenseRef-glibc-notices", "glibc notices",
     "The parts of the GNU C Library whose copyright owners are others than the Free Software "
     "Foundation, under the BSD-style and other permissive licenses that glibc's LICENSES file "
     "lists, whose texts are in THIRD-PARTY-NOTICES.txt."),
]


def fail(message):
    sys.exit(f"sbom.py: {message}")


def linked_files(link_map):
    """The files from outside the build that the linker took: archives with a member it
    pulled in, and objects it loaded."""
    files = set()
    with open(link_map, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            member = re.match(r"^(/\S+\.a)\(", line)
            loaded = re.match(r"^LOAD (/\S+\.o)$", line.strip())
            if member:
                files.add(os.path.realpath(member.group(1)))
            elif loaded and not loaded.group(1).startswith(os.getcwd()):
                files.add(os.path.realpath(loaded.group(1)))
    if not files:
        fail(f"{link_map} names no linked archive")
    return files


def debian_package(path):
    """The installed package that holds `path`: its name, version and architecture."""
    owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    if owner.returncode != 0:
        fail(f"no installed package holds {path}")
    package = owner.stdout.splitlines()[0].split(": ")[0].strip()  # NAME or NAME:ARCH
    name, version, architecture = subprocess.run(
        ["dpkg-query", "-W", "-f=${Package} ${Version} ${Architecture}", package],
        capture_output=True, text=True, check=True).stdout.split()
    return name, version, architecture


def purl(name, version=None, architecture=None):
    locator = f"pkg:deb/debian/{name.replace('+', '%2B')}"
    if version:
        locator += f"@{version.replace('+', '%2B')}"
    return locator + (f"?arch={architecture}" if architecture else "")


def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def spdx_id(text):
    return "SPDXRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", text)


def main():
    options = argparse.ArgumentParser()
    for name in ("version", "commit", "created", "namespace", "windows-maps", "zip", "msi"):
        options.add_argument("--" + name, required=True)
    options.add_argument("--deb", action="append", required=True, help="a .deb (once for each)")
    options.add_argument("--linux-static", nargs=2, action="append", default=[], metavar=("ARCHIVE", "MAPS"),
                         help="an archive of the static wayfold-convert and the folder of its link map")
    arguments = options.parse_args()

    packages, relationships = [], []
    described = []

    def add_file(path, purpose):
        name = os.path.basename(path)
        package = {
            "SPDXID": spdx_id(name), "name": name, "versionInfo": arguments.version,
            "supplier": "Organization: the wayfold authors",
            "downloadLocation": arguments.namespace.rsplit("/", 1)[0] + "/" + name,
            "filesAnalyzed": False, "primaryPackagePurpose": purpose,
            "checksums": [{"algorithm": "SHA256", "checksumValue": sha256(path)}],
            "licenseDeclared": "MIT", "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION",
        }
        packages.append(package)
        described.append(package["SPDXID"])
        return package["SPDXID"]

    def add_program(name, container, comment):
        program_id = spdx_id(container + "-" + name)
        packages.append({
            "SPDXID": program_id, "name": name, "versionInfo": arguments.version,
            "supplier": "Organization: the wayfold authors", "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False, "primaryPackagePurpose": "APPLICATION", "comment": comment,
            "licenseDeclared": "MIT", "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION",
        })
        return program_id

    components = {}

    def add_component(part, license_expression, debian_name, debian_version, architecture, files):
        component_id = spdx_id(f"{part}-{debian_name}-{architecture}")
        if component_id not in components:
            components[component_id] = {
                "SPDXID": component_id, "name": part, "versionInfo": debian_version,
                "supplier": "Organization: Debian", "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
                "primaryPackagePurpose": "LIBRARY", "licenseDeclared": license_expression,
                "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION",
                "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                  "referenceLocator": purl(debian_name, debian_version, architecture)}],
                "comment": "",
            }
        known = set(filter(None, components[component_id]["comment"].split(", ")))
        components[component_id]["comment"] = ", ".join(sorted(known | set(files)))
        return component_id

    def add_static_links(program_id, program, link_map, parts_known):
        parts = {}
        for path in sorted(linked_files(link_map)):
            base = os.path.basename(path)
            part = next((p for p in parts_known if p[2].match(base)), None)
            if part is None:
                fail(f"{program} links {path}, which no part of THIRD-PARTY-NOTICES.txt covers")
            parts.setdefault((part[0], part[1]) + debian_package(path), []).append(path)
        for (part, license_expression, *debian), files in sorted(parts.items()):
            component_id = add_component(part, license_expression, *debian, files)
            relationships.append({"spdxElementId": program_id, "relationshipType": "STATIC_LINK",
                                  "relatedSpdxElement": component_id})

    zip_id = add_file(arguments.zip, "ARCHIVE")
    msi_id = add_file(arguments.msi, "INSTALL")
    deb_ids = [(deb, add_file(deb, "INSTALL")) for deb in arguments.deb]
    archive_ids = [(archive, maps, add_file(archive, "ARCHIVE")) for archive, maps in arguments.linux_static]

    for program in ("wayfold", "wayfold-convert"):
        program_id = add_program(program + ".exe", "windows",
                                 "The Windows program, linked statically (its link map names what it took).")
        for container in (zip_id, msi_id):
            relationships.append({"spdxElementId": container, "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": program_id})
        add_static_links(program_id, program + ".exe", os.path.join(arguments.windows_maps, program + ".map"),
                         WINDOWS_PARTS)

    for archive, maps, archive_id in archive_ids:
        program_id = add_program("wayfold-convert", os.path.basename(archive),
                                 "The static Linux program of the archive (its link map names what it took).")
        relationships.append({"spdxElementId": archive_id, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": program_id})
        add_static_links(program_id, "wayfold-convert", os.path.join(maps, "wayfold-convert.map"), LINUX_PARTS)

    dependencies = {}
    for deb, deb_id in deb_ids:
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Architecture", "Depends"], capture_output=True,
                                text=True, check=True).stdout
        architecture = re.search(r"^Architecture: (\S+)$", fields, re.M).group(1)
        depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
        program_id = add_program("wayfold-convert", os.path.basename(deb), "The Linux program of the .deb, linked dynamically.")
        relationships.append({"spdxElementId": deb_id, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": program_id})
        for dependency in sorted(d.strip() for d in depends.split(",") if d.strip()):
            name = re.match(r"^[a-z0-9.+-]+", dependency).group(0)
            dependency_id = spdx_id(f"debian-{name}-{architecture}")
            if dependency_id not in dependencies:
                dependencies[dependency_id] = {
                    "SPDXID": dependency_id, "name": name, "versionInfo": "NOASSERTION",
                    "supplier": "Organization: Debian", "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
                    "primaryPackagePurpose": "LIBRARY", "licenseDeclared": "NOASSERTION",
                    "licenseConcluded": "NOASSERTION", "copyrightText": "NOASSERTION",
                    "comment": f"{os.path.basename(deb)} depends on {dependency}.",
                    "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                      "referenceLocator": purl(name, architecture=architecture)}],
                }
                packages.append(dependencies[dependency_id])
            relationships.append({"spdxElementId": program_id, "relationshipType": "DYNAMIC_LINK",
                                  "relatedSpdxElement": dependency_id})

    for component in components.values():
        component["comment"] = "Linked from: " + component["comment"]
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"wayfold-{arguments.version}",
        "documentNamespace": arguments.namespace,
        "comment": f"The files of wayfold {arguments.version}, built from commit {arguments.commit}.",
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(arguments.created))),
            "creators": ["Organization: the wayfold authors", "Tool: wayfold-scripts-sbom.py"],
        },
        "documentDescribes": described,
        "packages": packages + sorted(components.values(), key=lambda c: c["SPDXID"]),
        "relationships": relationships,
        "hasExtractedLicensingInfos": [{"licenseId": license_id, "name": name, "extractedText": text}
                                       for license_id, name, text in EXTRACTED_LICENSES],
    }
    json.dump(document, sys.stdout, indent=2, sort_keys=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
