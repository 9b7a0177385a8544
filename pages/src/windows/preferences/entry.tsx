import { mountPage } from '../mountPage';
import { PreferencesPage } from '../../features/preferences/PreferencesPage';

mountPage(PreferencesPage);
