import { mountPage } from '../mountPage';
import { MainPage } from './MainPage';

mountPage(MainPage, { placesNotices: true });
