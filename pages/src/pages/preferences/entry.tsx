import { mountPage } from '../mountPage';
import { PreferencesPage } from './PreferencesPage';

mountPage(PreferencesPage);
