#!/usr/bin/env python3
"""Turns the config.xml that `syncthing generate` wrote into a daemon that talks to nobody but
its peers on 127.0.0.1, then shares one folder with them.

  syncthing_config.py CONFIG NAME LISTEN_PORT GUI_PORT API_KEY FOLDER_ID FOLDER_PATH \
      RESCAN_S [PEER_ID PEER_NAME PEER_PORT|-]...

The folder and the peers are cloned from the file's own <defaults>, so every setting this
version of Syncthing has keeps the value it would give a folder or device made in its GUI; only
what a test on one machine needs differs (listening on loopback, no discovery, relays, NAT,
usage reports, upgrades or crash reports, a quick watcher and a short rescan).
"""
import copy
import sys
import xml.etree.ElementTree as ET


def set_text(parent, tag, value):
    node = parent.find(tag)
    if node is None:
        node = ET.SubElement(parent, tag)
    node.text = str(value)


def main(argv):
    if len(argv) < 9 or (len(argv) - 9) % 3:
        sys.exit(__doc__)
    config, name, listen_port, gui_port, api_key, folder_id, folder_path, rescan = argv[1:9]
    peers = list(zip(argv[9::3], argv[10::3], argv[11::3]))

    tree = ET.parse(config)
    root = tree.getroot()
    own = root.find("device")
    own.set("name", name)
    own_id = own.get("id")

    gui = root.find("gui")
    gui.set("tls", "false")
    set_text(gui, "address", f"127.0.0.1:{gui_port}")
    set_text(gui, "apikey", api_key)

    options = root.find("options")
    for tag in ("listenAddress", "globalAnnounceServer", "stunServer"):
        for node in options.findall(tag):
            options.remove(node)
    for tag, value in (
        ("listenAddress", f"tcp://127.0.0.1:{listen_port}"),
        ("globalAnnounceEnabled", "false"),
        ("localAnnounceEnabled", "false"),
        ("relaysEnabled", "false"),
        ("natEnabled", "false"),
        ("announceLANAddresses", "false"),
        ("startBrowser", "false"),
        ("urAccepted", "-1"),
        ("urSeen", "3"),
        ("autoUpgradeIntervalH", "0"),
        ("crashReportingEnabled", "false"),
        ("restartOnWakeup", "false"),
        # A device resumed, or a peer that started late, is dialled again within seconds.
        ("reconnectionIntervalS", "1"),
        # Niced down, a daemon on a busy two-core machine can lag behind the test's deadlines.
        ("setLowPriority", "false"),
    ):
        set_text(options, tag, value)

    defaults = root.find("defaults")
    for peer_id, peer_name, peer_port in peers:
        device = copy.deepcopy(defaults.find("device"))
        device.set("id", peer_id)
        device.set("name", peer_name)
        for node in device.findall("address"):
            device.remove(node)
        address = ET.Element("address")
        # "-": this daemon never dials the peer (with discovery off, "dynamic" finds nothing)
        # and only answers it.
        address.text = "dynamic" if peer_port == "-" else f"tcp://127.0.0.1:{peer_port}"
        device.insert(0, address)
        root.insert(list(root).index(own) + 1, device)

    folder = copy.deepcopy(defaults.find("folder"))
    folder.set("id", folder_id)
    folder.set("label", folder_id)
    folder.set("path", folder_path)
    folder.set("type", "sendreceive")
    folder.set("rescanIntervalS", rescan)
    folder.set("fsWatcherEnabled", "true")
    folder.set("fsWatcherDelayS", "1")
    template = folder.find("device")
    for node in folder.findall("device"):
        folder.remove(node)
    for device_id in [own_id] + [peer[0] for peer in peers]:
        member = copy.deepcopy(template)
        member.set("id", device_id)
        folder.insert(1, member)
    root.insert(list(root).index(own), folder)

    tree.write(config, encoding="unicode")


if __name__ == "__main__":
    main(sys.argv)
