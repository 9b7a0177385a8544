DROP TABLE sync_waiting;
DROP TABLE sync_devices;
DROP TABLE sync_files;
