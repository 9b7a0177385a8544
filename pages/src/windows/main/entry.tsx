import { connectBridge } from '../../shared/bridge/bridge';
import { startMainPage } from './mainStart';

// The sprint is asked for before the components' code is loaded: the page draws it when both
// are there, and the first paint does not wait for the channel's round trips.
connectBridge();
startMainPage();
void import('./mountMainPage');
